// How the full file counts time: its division, its tempi and time
// signatures, and the MIDI tick each player tick falls on. The writer
// converts every tick through it; the bank and the page's roll keep
// counting in player ticks.
//
// On the song's own beat (midi/beat.h) each grid point falls on a whole
// MIDI tick; a player tick off the grid keeps its distance, 14 units a
// tick, from the grid point before it, so that the map never runs
// backwards and two ticks never meet. At the chip's times instead (the
// file beside the song's bank, which is to sound as the chip does), every
// player tick falls where the chip plays it, on the MIDI tick at or
// before that, where a grid point can lie up to a player tick before.
// The tempo is the quarter's microseconds, rounded; where the rounding
// has added up to half a millisecond, the other rounding takes over at a
// bar line, so the file never drifts from the song by more than that.
// Without a beat, the plain file's clock: one MIDI tick a player tick
// (1/70 s).
#ifndef FMQUILL_MIDI_TEMPO_H
#define FMQUILL_MIDI_TEMPO_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi/beat.h"
#include "midi/song.h"

namespace fmquill {

// A meta event of the full track, at a MIDI tick: Set Tempo or Time
// Signature, with its data bytes.
struct MetaEv {
  std::uint32_t tick;
  std::uint8_t type;
  std::uint8_t length;
  std::uint8_t data[4];
};

constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kMetaTimeSignature = 0x58;

class TempoMap {
 public:
  // The plain file's clock.
  TempoMap() : TempoMap(Beat{}) {}
  explicit TempoMap(Beat beat, bool at_chip_times = false);

  // The beat the map follows; none found, the plain file's clock.
  const Beat& beat() const { return beat_; }
  // Whether a player tick becomes anything but the same MIDI tick.
  bool moves_ticks() const { return !pieces_.empty(); }

  std::uint16_t division() const { return division_; }

  // The MIDI tick of player tick t (>= 0); never smaller for a later t.
  // Cheapest when asked in order.
  std::uint32_t midi_tick(std::int32_t t) const;

  // The meta events from MIDI tick 0 to that of player tick last_tick, in
  // order: a tempo (and on a beat, a time signature) at tick 0, then
  // changes.
  std::vector<MetaEv> meta_events(std::int32_t last_tick) const;

 private:
  struct Piece {
    BeatStretch s;
    std::uint32_t midi_anchor;  // MIDI tick of the stretch's anchor
  };
  std::size_t piece_of(std::int32_t t) const;
  // Calls visit(stretch, MIDI tick, steps from the stretch's anchor, steps
  // to the next bar line) at each bar line up to player tick last_tick,
  // the pickup's start among them.
  template <typename Visit>
  void for_each_bar(std::int32_t last_tick, Visit visit) const;
  // The Set Tempo events, and the Time Signature events, of meta_events.
  std::vector<MetaEv> tempo_events(std::int32_t last_tick) const;
  std::vector<MetaEv> meter_events(std::int32_t last_tick) const;

  Beat beat_;
  std::vector<Piece> pieces_;
  std::uint16_t division_ = 0;
  bool at_chip_times_ = false;
  mutable std::size_t cursor_ = 0;
};

// The tempo map of song's full file: on the song's beat where it keeps
// one (and the file's ticks stay what a MIDI delta can say), its ticks at
// the chip's times where at_chip_times says so; otherwise the plain
// file's clock.
TempoMap tempo_map(const FullSong& song, bool at_chip_times = false);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_TEMPO_H
