// How the full file counts time: its division and tempo, and the MIDI
// tick each player tick falls on. The writer converts every tick through
// it; the bank keeps counting in player ticks.
#ifndef FMQUILL_MIDI_TEMPO_H
#define FMQUILL_MIDI_TEMPO_H

#include <cstdint>

#include "midi/smf.h"
#include "midi/song.h"

namespace fmquill {

struct TempoMap {
  std::uint16_t division = smf::kDivision;         // ticks per quarter note
  std::uint32_t tempo_micros = smf::kTempoMicros;  // per quarter note, from tick 0
  // The MIDI tick of player tick t; never smaller for a later t.
  std::uint32_t midi_tick(std::int32_t t) const { return static_cast<std::uint32_t>(t); }
};

// The tempo map of song's full file: as the plain file's, one MIDI tick
// per player tick (1/70 s), so ticks go into the file unchanged.
TempoMap tempo_map(const FullSong& song);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_TEMPO_H
