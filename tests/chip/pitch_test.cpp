// Pitch: the MIDI note number of a channel's registers, and the
// registers the real player writes for each of its notes.
#include "chip/pitch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "readings.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::RixSong;
using testing::TempDir;

TEST(MidiNote, RegisterValuesGiveTheNoteNumber) {
  const struct {
    int a0, b0, note;
  } cases[] = {
      {0x44, 0x36, 69},   // F-Number 580, Block 5: 440 Hz
      {0x44, 0x32, 57},   // one Block lower, one octave lower
      {0x8B, 0x36, 71},   // F-Number 651
      {0xFF, 0x3F, 103},  // the highest values reach 103, no higher
      {0x01, 0x20, 0},    // -101 before the clamp
      {0x00, 0x2C, 0},    // F-Number 0
      {0x44, 0xF6, 69},   // bits 6 and 7 take no part
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.a0 << " " << c.b0);
    EXPECT_EQ(midi_note(c.a0, c.b0), c.note);
    EXPECT_EQ(midi_note(pitch_bits(c.a0, c.b0)), c.note) << "the same pitch, packed";
  }
}

TEST(MidiNote, ThePlayersNoteTableLandsOnTheMidiScale) {
  // The registers the real player writes for each of its notes are those
  // the bank renders that note with, and give that note's MIDI number.
  TempDir dir;
  for (int i = 0; i <= kHighestPlayerNote; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(RixSong().instrument(0, 0).on(0, i).wait(2).end().save(dir / "note.RIX"));
    const testing::ChipLog log = testing::chip_log(dir / "note.RIX");
    ASSERT_FALSE(log.ticks.empty());
    const PitchRegs p = player_pitch(i);
    EXPECT_EQ(log.ticks[0].regs[kRegA0], p.a0);
    EXPECT_EQ(log.ticks[0].regs[kRegB0], p.b0);
    EXPECT_EQ(midi_note(p.a0, p.b0), i);
  }
}

TEST(Cents, BetweenTwoPitchesOfTheRegisters) {
  // F-Number 343 at Block 5 is the player's note 60; 385 two semitones
  // up (199.98 cents), 306 nearly 198 down; a Block is an octave.
  const struct {
    int a0_from, b0_from, a0_to, b0_to;
    double cents;
  } cases[] = {
      {0x57, 0x35, 0x57, 0x35, 0.0},     {0x57, 0x35, 0x81, 0x35, 199.98},
      {0x57, 0x35, 0x32, 0x35, -197.62}, {0x57, 0x35, 0x57, 0x39, 1200.0},
      {0x57, 0x35, 0x57, 0x31, -1200.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.a0_to << " " << c.b0_to);
    EXPECT_NEAR(cents_between(c.a0_from, c.b0_from, c.a0_to, c.b0_to), c.cents, 0.01);
    EXPECT_EQ(cents_between(pitch_bits(c.a0_from, c.b0_from), pitch_bits(c.a0_to, c.b0_to)),
              cents_between(c.a0_from, c.b0_from, c.a0_to, c.b0_to))
        << "the same pitches, packed";
  }
  EXPECT_EQ(cents_between(0x00, 0x30, 0x00, 0x34), 0.0) << "F-Number 0 to F-Number 0: no move";
  EXPECT_TRUE(std::isinf(cents_between(0x00, 0x30, 0x57, 0x35))) << "from no pitch at all";
}

}  // namespace
}  // namespace fmquill
