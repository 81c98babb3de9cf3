// The bank's sample budget: which patches get samples, how wide their
// zones are and how long their samples settle, against figures worked
// out by hand.
#include "sf2/budget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "midi/kit.h"
#include "midi/plan.h"
#include "midi/presets.h"
#include "sf2/bank.h"
#include "sf2/render.h"

namespace fmquill {
namespace {

FullSong song_of(int patches, int lo, int hi) {
  FullSong song;
  for (int i = 0; i < patches; ++i) {
    Patch p;
    p.regs[0] = static_cast<std::uint8_t>(i);
    p.regs[1] = static_cast<std::uint8_t>(i >> 8);
    p.histogram[static_cast<std::size_t>(lo)] = 1;
    p.histogram[static_cast<std::size_t>(hi)] += 1;
    p.notes = lo == hi ? 1 : 2;
    song.patches.push_back(p);
  }
  return song;
}

// A preset of its own for each of that many patches: spread over
// programs, since with one program only 127 banks are there to own.
std::vector<PatchPreset> own_presets(int patches) {
  std::vector<PatchPreset> presets;
  for (int i = 0; i < patches; ++i) {
    presets.push_back(
        PatchPreset{static_cast<std::uint8_t>(1 + i % 127), static_cast<std::uint8_t>(i / 127)});
  }
  return presets;
}

TEST(Budget, WidensZonesThenShortensSamplesThenGivesUp) {
  // A sample costs at least 882 samples of settling and a 5424-sample
  // loop: 6306 of the 2^24 = 16,777,216 of the budget.
  const struct {
    const char* why;
    int patches, lo, hi;
    bool fits;
    int half_width;
    double max_settle;
    std::size_t owners;
  } cases[] = {
      {"one patch, one note: the longest settling", 1, 60, 60, true, 3, 0.75, 1},
      {"400 patches over all keys: 22 zones each at 3, 11 at 6, 6 at 12, 2400 in all", 400, 0, 127,
       true, 12, (16777216 / 2400 - 5424) / 44100.0, 400},
      {"2000 one-note patches fit with 2964 samples to settle", 2000, 60, 60, true, 3,
       (16777216 / 2000 - 5424) / 44100.0, 2000},
      {"3000 one-note patches cannot fit: 18.9 M samples, whatever the width", 3000, 60, 60, false,
       96, 0, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const ZonePlan plan = plan_zones(song_of(c.patches, c.lo, c.hi), own_presets(c.patches));
    EXPECT_EQ(plan.fits, c.fits);
    EXPECT_EQ(plan.owners.size(), c.owners);
    EXPECT_EQ(plan.half_width, c.half_width);
    if (c.fits) {
      EXPECT_NEAR(plan.max_settle, c.max_settle, 1e-12);
    }
  }
}

TEST(Budget, TheKitsShareComesOffWhatThePatchesMayTake) {
  // The kit takes a second of samples per drum sound, 16 s at least:
  // 705,600 samples for 5 sounds, 5,644,800 for 128. The patches share
  // what is left, so that their samples and the kit's together stay
  // within the 16,777,216 of the budget.
  const struct {
    const char* why;
    int patches, lo, hi;
    std::size_t drum_sounds;
    bool fits;
    int half_width;
    double max_settle;
  } cases[] = {
      {"2000 one-note patches and 5 drum sounds: 16,071,616 samples for 2000 zones", 2000, 60, 60,
       5, true, 3, (16071616 / 2000 - 5424) / 44100.0},
      {"400 patches over all keys and 128 drum sounds: 11,132,416 for 1200 zones at 24", 400, 0,
       127, 128, true, 24, (11132416 / 1200 - 5424) / 44100.0},
      {"2000 one-note patches cannot fit beside 128 drum sounds: 12.6 M samples", 2000, 60, 60, 128,
       false, 96, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FullSong song = song_of(c.patches, c.lo, c.hi);
    song.drum_sounds.resize(c.drum_sounds);
    const ZonePlan plan = plan_zones(song, own_presets(c.patches));
    EXPECT_EQ(plan.fits, c.fits);
    EXPECT_EQ(plan.half_width, c.half_width);
    if (!c.fits) continue;
    EXPECT_NEAR(plan.max_settle, c.max_settle, 1e-12);
    // Each zone's sample: its settling and a loop of kMaxLoopSamples at
    // most.
    long zones = 0;
    for (const PatchRange& r : plan.owners) zones += zones_for(r.lo, r.hi, plan.half_width);
    const long patch_samples =
        zones * (std::lround(plan.max_settle * kSampleRate) + kMaxLoopSamples);
    EXPECT_LE(patch_samples + kit_budget(c.drum_sounds), kSampleBudget);
  }
}

TEST(Budget, TheKitsLongestSamplesComeDownAlikeToTheLongestCapThatFits) {
  // Three sounds share 16 s (705,600 samples); what wants more is cut at
  // the longest cap within it, and a length at the cap stays whole.
  const struct {
    const char* why;
    std::vector<int> lengths, fitted;
  } cases[] = {
      {"within the budget: as they were", {1000, 2000, 700000}, {1000, 2000, 700000}},
      {"two past an even share: both cut to it", {5600, 400000, 400000}, {5600, 350000, 350000}},
      {"one at the cap of the other two: the last gets what the first two leave",
       {1, 352799, 400000},
       {1, 352799, 352800}},
      {"in any order", {400000, 1, 352799}, {352800, 1, 352799}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<int> lengths = c.lengths;
    fit_kit(lengths);
    EXPECT_EQ(lengths, c.fitted);
  }
}

TEST(Budget, ASongPastTheBudgetGetsNoBankAtAll) {
  // 2000 one-note patches with presets of their own beside 128 drum
  // sounds need 12.6 M samples at their shortest, where the kit leaves
  // 11.1 M: no bank, rather than one past the budget or one of some of
  // the patches, and the conversion reports that as a failure to write
  // (convert_song's kOutputFailed). Today's presets (three programs of 120
  // banks) let no song own that many; a plan of more programs would.
  FullSong song = song_of(2000, 60, 60);
  song.drum_sounds.resize(kNoteValues);
  Plan plan;
  plan.own_bank = true;
  plan.presets = own_presets(2000);
  plan.kit_program = kKitProgram;
  for (int k = 0; k < kNoteValues; ++k) plan.drum_keys.push_back(static_cast<std::uint8_t>(k));
  ASSERT_FALSE(plan_zones(song, plan.presets).fits);
  EXPECT_TRUE(build_bank(song, plan).empty());
}

TEST(Budget, OnlyPatchesThatOwnAPresetAreRendered) {
  // 130 patches of one program: the 120 banks of patch_bank, then ten
  // more in the last of them, 125, which play the 120th one's preset
  // there.
  FullSong song = song_of(130, 70, 70);
  const std::vector<PatchPreset> presets = patch_presets(song);
  ASSERT_EQ(presets.size(), 130u);
  std::set<int> banks;
  for (std::size_t i = 0; i < 120; ++i) banks.insert(presets[i].bank);
  EXPECT_EQ(banks.size(), 120u);
  EXPECT_EQ(presets[119].bank, 125);
  EXPECT_EQ(presets[129].bank, 125);
  const ZonePlan plan = plan_zones(song, presets);
  ASSERT_EQ(plan.owners.size(), 120u);
  for (std::size_t i = 0; i < plan.owners.size(); ++i) EXPECT_EQ(plan.owners[i].patch, i);
  EXPECT_EQ(plan.owners[5].lo, 70);
  EXPECT_EQ(plan.owners[5].hi, 70);
}

}  // namespace
}  // namespace fmquill
