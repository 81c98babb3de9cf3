// The song's own beat: the composer's grid, tempo and meter, recovered
// from the onsets of the full track (midi/tempo.h makes the file's time
// of it).
//
// A RIX song counts its delays in units of 1/980 s. The player's tick
// (1/70 s) consumes 14 of them and carries the remainder, so an event u
// units into the song plays in tick ceil(u / 14): a composer's grid of 150
// units puts its notes at ticks 0, 11, 22, 33, 43, ... Each onset tick t
// thus says that the onset's unit time lies in (14t - 14, 14t], and a
// step g fits it when 14t mod g < 14. The finder looks for the coarsest
// step that fits every onset, which recovers the composer's units exactly
// wherever a song keeps to a grid, then builds the beat and the bar on it
// from where the notes fall.
#ifndef FMQUILL_MIDI_BEAT_H
#define FMQUILL_MIDI_BEAT_H

#include <cstdint>
#include <string>
#include <vector>

#include "midi/song.h"

namespace fmquill {

// Delay units of the RIX player: 14 a tick, 980 a second.
constexpr int kUnitsPerTick = 14;
constexpr int kUnitsPerSecond = kUnitsPerTick * 70;

// Units from the song's start to the end of tick t, where its events may
// have been due at the latest.
constexpr std::int64_t tick_end(std::int32_t t) { return std::int64_t{kUnitsPerTick} * t; }

// A stretch of the song at one tempo, on one grid.
struct BeatStretch {
  std::int64_t anchor = 0;      // units from the song's start to its first grid point
  std::int32_t first_tick = 0;  // the tick that grid point plays in
  std::int32_t step = 0;        // the grid step, in units
  std::int32_t steps_per_quarter = 0;
  std::int32_t bar_steps = 0;  // steps a bar
  std::int32_t downbeat = 0;   // steps from the anchor to the first bar line; a pickup before it
  std::uint8_t numerator = 4;  // the time signature, numerator/denominator
  std::uint8_t denominator = 4;
  // Whether the accents told the downbeat; where not, the first bar line
  // is on the first beat.
  bool downbeat_told = true;
  std::int32_t quarter() const { return step * steps_per_quarter; }
};

// What the finder found: no stretches when the song keeps no steady beat.
struct Beat {
  std::vector<BeatStretch> stretches;
  bool found() const { return !stretches.empty(); }
};

// The grid, tempo, meter and downbeat of song, from its key presses and
// drum hits alone (a note that goes on because a glide left the bend
// range is no onset). Every onset then sits on a grid point that plays in
// its tick, so the grid moves no note by a tick or more. A song whose
// onsets no grid explains, or only in pieces too short to tell from
// chance, gets none.
Beat find_beat(const FullSong& song);

// What -v shows of beat: one line a stretch, "  beat: quarter 300 units
// (196.0/min), 4/4, grid 1/8, from tick 0", with ", pickup 1/4" after
// the meter where the first bar is short and ", downbeat untold (bar
// lines from the first beat)" where no accents told where the bar
// starts; or a line saying that the notes keep their ticks.
std::string describe_beat(const Beat& beat);

// The time signature of a bar of steps grid steps, steps_per_quarter of
// them a quarter, over the smallest denominator from base (4 or 8) up
// that says it: false where none up to 64 does, or the numerator would
// pass 255.
bool time_signature(std::int64_t steps, std::int32_t steps_per_quarter, int base,
                    std::uint8_t& numerator, std::uint8_t& denominator);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_BEAT_H
