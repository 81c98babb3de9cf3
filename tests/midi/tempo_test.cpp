// The tempo map on hand-made beats: the division, the MIDI tick of
// player ticks on and off the grid, and the tempo and time signature
// events, each worked out by hand from the player's 14 units a tick and
// 980 a second.
#include "midi/tempo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "midi/beat.h"

namespace fmquill {
namespace {

// A stretch from anchor on a grid of step units, steps_per_quarter of
// them a quarter, in bars of bar_steps after a pickup of downbeat steps.
BeatStretch stretch(std::int64_t anchor, int step, int steps_per_quarter, int bar_steps,
                    int numerator, int denominator, int downbeat = 0) {
  BeatStretch s;
  s.anchor = anchor;
  s.first_tick = static_cast<std::int32_t>((anchor + kUnitsPerTick - 1) / kUnitsPerTick);
  s.step = step;
  s.steps_per_quarter = steps_per_quarter;
  s.bar_steps = bar_steps;
  s.downbeat = downbeat;
  s.numerator = static_cast<std::uint8_t>(numerator);
  s.denominator = static_cast<std::uint8_t>(denominator);
  return s;
}

Beat beat_of(std::vector<BeatStretch> stretches) { return Beat{std::move(stretches)}; }

// 4/4 on eighths of 150 units (a quarter of 300, RI051's), from the start.
BeatStretch four_four_300() { return stretch(0, 150, 2, 8, 4, 4); }

// Every grid point on a whole MIDI tick: the division is the first
// multiple of every stretch's steps a quarter from 480 up.
TEST(Tempo, TheDivisionIsTheFirstMultipleOfEveryGridFrom480Up) {
  struct Case {
    std::vector<int> steps_per_quarter;  // one stretch each, none: no beat
    int division;
  };
  const Case cases[] = {
      {{}, 96},  // the plain file's clock, a player tick a MIDI tick
      {{2}, 480}, {{3}, 480}, {{18}, 486}, {{7}, 483}, {{2, 3}, 480}, {{5, 7}, 490}, {{64}, 512},
  };
  for (const Case& c : cases) {
    std::vector<BeatStretch> stretches;
    for (std::size_t i = 0; i < c.steps_per_quarter.size(); ++i) {
      const int spq = c.steps_per_quarter[i];
      stretches.push_back(
          stretch(static_cast<std::int64_t>(i) * 9600, 600 / spq, spq, 4 * spq, 4, 4));
    }
    const TempoMap map(beat_of(stretches));
    EXPECT_EQ(map.division(), c.division) << ::testing::PrintToString(c.steps_per_quarter);
  }
}

// A grid point falls on its MIDI tick; a player tick off the grid keeps
// its 14 units from the grid point before it, where the point fell early
// in its tick. On eighths of 150 units at 480 a quarter (1.6 MIDI ticks a
// unit): tick 11 ends at 154 units and holds the point 150, 4 units
// before its end; tick 12 is 14 units later (164 units, 262.4); tick 21
// (294 units) is 140 past the point 150 (290 units, 464); tick 22 holds
// the point 300. On a grid of whole ticks (182 units, 13 ticks, at 364 a
// quarter) tick 14 is 196 units in (258.46). After a tempo change at
// 9,600 units (64 eighths, 15,360 MIDI ticks) to eighths of 125 units,
// tick 686 holds the new anchor and tick 695 the point 9,725 (240 MIDI
// ticks later at 250 units a quarter).
TEST(Tempo, APlayerTickFallsOnItsGridPointOrKeepsItsDistanceFromIt) {
  struct Case {
    const char* name;
    Beat beat;
    std::vector<std::pair<std::int32_t, std::uint32_t>> ticks;  // (player, MIDI)
  };
  const Case cases[] = {
      {"no beat", Beat{}, {{0, 0}, {5, 5}, {1000, 1000}}},
      {"eighths of 150 units",
       beat_of({four_four_300()}),
       {{0, 0}, {11, 240}, {12, 262}, {21, 464}, {22, 480}, {43, 960}}},
      {"eighths of 182 units",
       beat_of({stretch(0, 182, 2, 8, 4, 4)}),
       {{13, 240}, {14, 258}, {26, 480}}},
      {"a tempo change",
       beat_of({four_four_300(), stretch(9600, 125, 2, 8, 4, 4)}),
       {{685, 15344}, {686, 15360}, {695, 15600}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempoMap map(c.beat);
    EXPECT_EQ(map.moves_ticks(), c.beat.found());
    for (const auto& [player, midi] : c.ticks) EXPECT_EQ(map.midi_tick(player), midi) << player;
  }
}

// A meta event as the file says it.
struct Meta {
  std::uint32_t tick;
  int type;
  std::vector<int> data;
  bool operator==(const Meta& o) const {
    return tick == o.tick && type == o.type && data == o.data;
  }
};

void PrintTo(const Meta& m, std::ostream* os) {
  *os << m.tick << ":" << m.type << ::testing::PrintToString(m.data);
}

Meta tempo(std::uint32_t tick, std::uint32_t micros) {
  return {tick,
          kMetaTempo,
          {static_cast<int>(micros >> 16), static_cast<int>(micros >> 8 & 0xFF),
           static_cast<int>(micros & 0xFF)}};
}

// A time signature numerator/2^log2: its metronome clicks every clocks
// MIDI clocks (24 a quarter), eight 32nds a quarter.
Meta signature(std::uint32_t tick, int numerator, int log2, int clocks) {
  return {tick, kMetaTimeSignature, {numerator, log2, clocks, 8}};
}

// The tempo is the quarter's microseconds, rounded (q units last
// q * 10^6 / 980 us); a time signature starts each bar of a new length,
// a pickup's too.
//
// The drift handover, on quarters of 300 units (306,122.449 us, written
// 306,122): in 1/(980 * 480) us, each bar of 1,920 ticks plays
// 1920 * 306122 * 980 against 1200 * 10^6 * 480 due, 844,800 short, and
// half a millisecond is 235,200,000; at bar 279 (tick 535,680) the file
// is 235,699,200 behind and speeds up to 306,123, which gains 1,036,800 a
// bar, and 455 bars later (bar 734, tick 1,409,280) it is 236,044,800
// ahead and slows down again.
TEST(Tempo, TheTempiAndTimeSignaturesAreThoseOfTheBeat) {
  struct Case {
    const char* name;
    Beat beat;
    std::int32_t last_tick;
    std::vector<Meta> metas;
  };
  const Case cases[] = {
      {"no beat: the plain file's tempo", Beat{}, 100, {tempo(0, 1'371'429)}},
      {"4/4 at 300 units a quarter",
       beat_of({four_four_300()}),
       100,
       {tempo(0, 306'122), signature(0, 4, 2, 24)}},
      {"3/4 after a pickup of a quarter, at 330 units (336,734.69 us)",
       beat_of({stretch(0, 165, 2, 6, 3, 4, 2)}),
       200,
       {tempo(0, 336'735), signature(0, 1, 2, 24), signature(480, 3, 2, 24)}},
      {"4/4 after a pickup of three eighths",
       beat_of({stretch(0, 150, 2, 8, 4, 4, 3)}),
       200,
       {tempo(0, 306'122), signature(0, 3, 3, 24), signature(720, 4, 2, 24)}},
      {"6/8 on eighths of 196 units: exactly 400,000 us a quarter",
       beat_of({stretch(0, 196, 2, 6, 6, 8)}),
       70'000,
       {tempo(0, 400'000), signature(0, 6, 3, 36)}},
      {"4/4 at 300 units, after eight bars at 250 (255,102.04 us)",
       beat_of({four_four_300(), stretch(9600, 125, 2, 8, 4, 4)}),
       800,
       {tempo(0, 306'122), signature(0, 4, 2, 24), tempo(15'360, 255'102)}},
      {"3/4 after 4/4, at one tempo",
       beat_of({four_four_300(), stretch(9600, 150, 2, 6, 3, 4)}),
       800,
       {tempo(0, 306'122), signature(0, 4, 2, 24), signature(15'360, 3, 2, 24)}},
      {"the drift handover",
       beat_of({four_four_300()}),
       70'000,
       {tempo(0, 306'122), signature(0, 4, 2, 24), tempo(535'680, 306'123),
        tempo(1'409'280, 306'122)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Meta> got;
    for (const MetaEv& m : TempoMap(c.beat).meta_events(c.last_tick)) {
      got.push_back({m.tick, m.type, std::vector<int>(m.data, m.data + m.length)});
    }
    EXPECT_EQ(got, c.metas);
  }
}

}  // namespace
}  // namespace fmquill
