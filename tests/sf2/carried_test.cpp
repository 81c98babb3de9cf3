// The patches a bank carries for the way back: every preset of the song
// finds its patch's registers, every kit key its drum sound, read back
// from the bank's bytes; anything else is no bank of ours.
#include "sf2/carried.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/play.h"
#include "chip/drums.h"
#include "midi/translate.h"
#include "rix_song.h"
#include "sf2/bank.h"
#include "sf2_reading.h"

namespace fmquill {
namespace {

using testing::RixSong;

TEST(Carried, EveryPresetFindsItsPatchAndEveryKitKeyItsDrumSound) {
  const struct {
    const char* name;
    RixSong song;
  } cases[] = {{"two patches", testing::two_patches_song()},
               {"drums under a melody", testing::drums_under_a_melody()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> rix = c.song.bytes();
    FullSong song;
    ASSERT_EQ(full_song(song_bytes(rix), song), kConverted);
    const Plan plan = make_plan(song, true);
    const std::vector<std::uint8_t> bytes = build_bank(song, plan);
    ASSERT_TRUE(testing::read_sf2(std::string(bytes.begin(), bytes.end())).ok);
    const CarriedBank bank = read_carried_patches(bytes);
    ASSERT_TRUE(bank.ok);
    ASSERT_FALSE(song.patches.empty());
    EXPECT_EQ(bank.carried.patches.size(), song.patches.size());
    for (std::size_t i = 0; i < song.patches.size(); ++i) {
      const CarriedPatch* p = bank.carried.patch(plan.presets[i].bank, plan.presets[i].program);
      ASSERT_NE(p, nullptr) << "patch " << i;
      EXPECT_EQ(p->regs, song.patches[i].regs) << "patch " << i;
    }
    EXPECT_EQ(bank.carried.drums.size(), song.drum_sounds.size());
    for (std::size_t i = 0; i < song.drum_sounds.size(); ++i) {
      const DrumSound& s = song.drum_sounds[i];
      const CarriedDrum* d = bank.carried.drum(plan.drum_keys[i]);
      ASSERT_NE(d, nullptr) << "drum sound " << i;
      EXPECT_EQ(d->drum, s.drum);
      EXPECT_EQ(d->flash, s.flash);
      EXPECT_EQ(drum_sound_regs(d->chip.data(), d->drum), drum_sound_regs(s.chip.data(), s.drum));
      for (int c2 = kBassDrumChannel; c2 <= kTomCymbalChannel; ++c2) {
        EXPECT_EQ(d->chip[static_cast<std::size_t>(kRegA0 + c2)], s.chip[kRegA0 + c2]);
        EXPECT_EQ(d->chip[static_cast<std::size_t>(kRegB0 + c2)], s.chip[kRegB0 + c2]);
      }
    }
    EXPECT_EQ(bank.carried.patch(127, 127), nullptr);
    EXPECT_EQ(bank.carried.drum(200), nullptr);

    // Every cut of the bank is read without a crash, and one cut inside
    // the comment carries no more than the whole.
    for (std::size_t n = 0; n < bytes.size() && n < 4096; ++n) {
      const CarriedBank cut = read_carried_patches(bytes.data(), n);
      EXPECT_LE(cut.carried.patches.size(), song.patches.size());
    }
  }
}

TEST(Carried, AnythingElseIsNoBankOfOurs) {
  const std::vector<std::uint8_t> cases[] = {
      {},
      {'R', 'I', 'F', 'F'},
      {'R', 'I', 'F', 'F', 4, 0, 0, 0, 's', 'f', 'b', 'k'},
      // A bank whose comment is someone else's.
      {'R', 'I', 'F', 'F', 28,  0,   0,   0,   's', 'f', 'b', 'k', 'L', 'I', 'S', 'T', 16,  0,
       0,   0,   'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 4,   0,   0,   0,   'h', 'i', '!', 0},
      // A chunk claiming more than the file holds.
      {'R',  'I',  'F', 'F', 28,  0,   0,   0,   's', 'f', 'b', 'k', 'L', 'I', 'S', 'T', 0xFF, 0xFF,
       0xFF, 0x7F, 'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 4,   0,   0,   0,   'h', 'i', '!',  0},
  };
  for (const auto& bytes : cases) {
    EXPECT_FALSE(read_carried_patches(bytes).ok) << bytes.size();
  }
}

}  // namespace
}  // namespace fmquill
