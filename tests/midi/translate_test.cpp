// The translation into MIDI, fed register values tick by tick through the
// full sampler, for what the player cannot do: pitches that move further
// than a bend can say, F-Number 0, levels that rise above a note's start,
// and rhythm mode taking channels 6-8 from melodic notes.
#include "midi/translate.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "capture/full_capture.h"
#include "chip/opl_tap.h"

namespace fmquill {
namespace {

// The writes of one tick.
struct Tick {
  std::vector<std::pair<int, int>> writes;
};

FullSong translated(const std::vector<Tick>& ticks) {
  WatchingTap tap;
  FullSong song;
  Translation translation(song);
  FullCapture<Translation> capture(translation);
  std::int32_t t = 0;
  for (const Tick& tick : ticks) {
    for (auto [r, v] : tick.writes) tap.write(r, v);
    capture.sample(tap.regs(), tap.take_touched(), t++);
  }
  capture.finish(t);
  return song;
}

// kind, channel, a (a bend's whole value), tick, and a drum's sound or
// a melodic note-on's mark: kGlideNoteOn where a glide past the bend
// range started it, which the song's beat does not count as an onset.
using E = std::array<int, 5>;
constexpr int glide = kGlideNoteOn;
std::vector<E> note_events(const FullSong& s) {
  std::vector<E> v;
  for (const FullEv& e : s.events) {
    if (e.kind == FullEv::kNoteOn || e.kind == FullEv::kNoteOff || e.kind == FullEv::kBend) {
      const int a = e.kind == FullEv::kBend ? e.b << 7 | e.a : e.a;
      const bool marked = e.channel == kDrumChannel || e.kind == FullEv::kNoteOn;
      v.push_back({e.kind, e.channel, a, e.tick, marked ? e.arg : -1});
    }
  }
  return v;
}

TEST(Translation, PitchMovesBeyondTheBendRangeAndRhythmMode) {
  constexpr int on = FullEv::kNoteOn, off = FullEv::kNoteOff, bend = FullEv::kBend;
  // F-Number 343 (0x157) at Block 5 is note 60, 9.45 cents flat of its
  // name (a bend of 7805, sent before the note: the chip's pitch from the
  // first tick); 385 two semitones up (190.5 cents above the name, a bend
  // of 15996), 368 note 61 and 12.3 cents, 408 three semitones; 308
  // (0x134) 196 cents below the name (a bend of 173), 306 (0x132) 198
  // cents below the start but 207 below the name, and 579 (0x243) at
  // Block 4 294 cents down.
  const struct {
    const char* name;
    std::vector<Tick> ticks;
    std::vector<E> events;
  } cases[] = {
      {"two semitones are still a bend",
       {{{{0xA0, 0x57}, {0xB0, 0x35}}}, {{{0xA0, 0x81}, {0xB0, 0x35}}}},
       {{bend, 0, 7805, 0, -1}, {on, 0, 60, 0, -1}, {bend, 0, 15996, 1, -1}, {off, 0, 60, 2, -1}}},
      {"three semitones end the note and start one at the new pitch, at its own tuning",
       {{{{0xA0, 0x57}, {0xB0, 0x35}}}, {{{0xA0, 0x70}, {0xB0, 0x35}}}, {{{0xA0, 0x98}}}},
       {{bend, 0, 7805, 0, -1},
        {on, 0, 60, 0, -1},
        {bend, 0, 12794, 1, -1},
        {off, 0, 60, 2, -1},
        {bend, 0, 7823, 2, -1},
        {on, 0, 63, 2, glide},
        {off, 0, 63, 3, -1}}},
      {"three semitones down end the note too, with no bend past the range",
       {{{{0xA0, 0x57}, {0xB0, 0x35}}}, {{{0xA0, 0x43}, {0xB0, 0x32}}}},
       {{bend, 0, 7805, 0, -1},
        {on, 0, 60, 0, -1},
        {off, 0, 60, 1, -1},
        {bend, 0, 8068, 1, -1},
        {on, 0, 57, 1, glide},
        {off, 0, 57, 2, -1}}},
      {"196 cents below the name are still a bend, near the range's bottom",
       {{{{0xA0, 0x57}, {0xB0, 0x35}}}, {{{0xA0, 0x34}, {0xB0, 0x35}}}},
       {{bend, 0, 7805, 0, -1}, {on, 0, 60, 0, -1}, {bend, 0, 173, 1, -1}, {off, 0, 60, 2, -1}}},
      {"207 cents below the name are past the range, though 198 below the start",
       {{{{0xA0, 0x57}, {0xB0, 0x35}}}, {{{0xA0, 0x32}, {0xB0, 0x35}}}},
       {{bend, 0, 7805, 0, -1},
        {on, 0, 60, 0, -1},
        {off, 0, 60, 1, -1},
        {bend, 0, 7903, 1, -1},
        {on, 0, 58, 1, glide},
        {off, 0, 58, 2, -1}}},
      {"a second press at the same tuning sends no bend",
       {{{{0xA0, 0x57}, {0xB0, 0x35}}}, {{{0xB0, 0x15}}}, {{{0xB0, 0x35}}}, {{{0xB0, 0x15}}}},
       {{bend, 0, 7805, 0, -1},
        {on, 0, 60, 0, -1},
        {off, 0, 60, 1, -1},
        {on, 0, 60, 2, -1},
        {off, 0, 60, 3, -1}}},
      {"F-Number 0 to a pitch is a new note",
       {{{{0xA0, 0x00}, {0xB0, 0x34}}}, {{{0xA0, 0x57}, {0xB0, 0x35}}}},
       {{on, 0, 0, 0, -1},
        {off, 0, 0, 1, -1},
        {bend, 0, 7805, 1, -1},
        {on, 0, 60, 1, glide},
        {off, 0, 60, 2, -1}}},
      {"rhythm mode ends channel 7's melodic note and keys the snare",
       {{{{0xA7, 0x57}, {0xB7, 0x35}}}, {{{0xBD, 0x20}}}, {{{0xBD, 0x28}}}, {{{0xBD, 0x20}}}},
       {{bend, 7, 7805, 0, -1},
        {on, 7, 60, 0, -1},
        {off, 7, 60, 1, -1},
        {on, 9, kSnare, 2, 0},
        {off, 9, kSnare, 3, 0}}},
      {"a drum hit inside one tick, a sound of its own, then a re-strike",
       {{{{0xBD, 0x30}, {0xBD, 0x20}}}, {{{0xBD, 0x30}}}, {{{0xBD, 0x20}, {0xBD, 0x30}}}, {}},
       {{on, 9, kBassDrum, 0, 0},
        {off, 9, kBassDrum, 1, 0},
        {on, 9, kBassDrum, 1, 1},
        {off, 9, kBassDrum, 2, 1},
        {on, 9, kBassDrum, 2, 1},
        {off, 9, kBassDrum, 4, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(note_events(translated(c.ticks)), c.events);
  }
}

TEST(Translation, ALevelRisingAboveTheNoteStartBecomesItsVelocity) {
  // The carrier (slot 3, 40 at 0x43) starts at 16 steps, rises to 8,
  // then falls to 24: the note-on takes the loudest level, and an
  // Expression before it lowers it to where it started; each later
  // Expression is taken from that velocity.
  const FullSong s = translated({{{{0x43, 0x10}, {0xA0, 0x57}, {0xB0, 0x35}}},
                                 {{{0x43, 0x08}}},
                                 {{{0x43, 0x18}}},
                                 {{{0xB0, 0x15}}}});
  using C = std::array<int, 5>;  // tick, kind, channel, a, b
  std::vector<C> got;
  for (const FullEv& e : s.events) got.push_back({e.tick, e.kind, e.channel, e.a, e.b});
  const int expression = kControlExpression;
  EXPECT_EQ(got, (std::vector<C>{
                     {0, FullEv::kProgram, 0, 0, 0},
                     {0, FullEv::kBend, 0, 7805 & 0x7F, 7805 >> 7},  // 9.45 cents flat
                     {0, FullEv::kControl, 0, expression, expression_for_steps(8)},
                     {0, FullEv::kNoteOn, 0, 60, velocity_for_level(8)},
                     {1, FullEv::kControl, 0, expression, 127},
                     {2, FullEv::kControl, 0, expression, expression_for_steps(16)},
                     {3, FullEv::kNoteOff, 0, 60, 0},
                 }));
  ASSERT_EQ(s.patches.size(), 1u);
  EXPECT_EQ(s.patches[0].notes, 1u);
  EXPECT_EQ(s.patches[0].histogram[60], 1u);
  EXPECT_EQ(s.notes, 1u);
  EXPECT_EQ(s.melodic_channels, 1u);
}

}  // namespace
}  // namespace fmquill
