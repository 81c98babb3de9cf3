// A run's cache of the patches' spectra: every timbre measured with it is
// the very one measured without it, whatever the conversions before left
// in it, for patches that take the chip's tremolo and vibrato too.
#include "midi/timbre_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace fmquill {
namespace {

// A patch's registers: characters, the modulator's level, attack and
// decay, sustain and release, feedback and connection, the depths.
PatchRegs patch(int mod_char, int car_char, int mod_level, int feedback_connection, int depth) {
  return PatchRegs{static_cast<std::uint8_t>(mod_char),
                   static_cast<std::uint8_t>(car_char),
                   static_cast<std::uint8_t>(mod_level),
                   0x00,
                   0xF4,
                   0xF2,
                   0x24,
                   0x14,
                   0x00,
                   0x01,
                   static_cast<std::uint8_t>(feedback_connection),
                   static_cast<std::uint8_t>(depth)};
}

// Plain FM at both depths, and patches whose modulator (and carrier)
// take the oscillator: tremolo and vibrato, or tremolo alone.
const PatchRegs kPlainDeep = patch(0x21, 0x21, 0x10, 0x06, 0xC0);
const PatchRegs kPlainShallow = patch(0x22, 0x21, 0x18, 0x00, 0x00);
const PatchRegs kWobbling = patch(0xE1, 0x61, 0x04, 0x0A, 0x00);
const PatchRegs kTrembling = patch(0xA1, 0x21, 0x06, 0x0C, 0xC0);

struct Measured {
  PatchRegs regs;
  int note;
  double key_up;
};

bool same(const Timbre& a, const Timbre& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(TimbreCache, EveryTimbreIsTheOneMeasuredWithoutIt) {
  // Conversions one after another, each on a chip of its own as a
  // conversion has: the oscillator's patches come after patches the cache
  // holds (so that the chip must first be brought to where it would
  // stand), first, and after patches of other depths than theirs; each
  // patch also at another note and release.
  const std::vector<std::vector<Measured>> conversions = {
      {{kPlainDeep, 60, 1.2}, {kWobbling, 48, 1.2}},
      {{kWobbling, 48, 1.2}},
      {{kPlainDeep, 60, 1.2}, {kWobbling, 48, 1.2}},
      {{kPlainShallow, 40, 0.5}, {kWobbling, 48, 1.2}},
      {{kPlainDeep, 60, 1.2}, {kPlainShallow, 40, 0.5}, {kWobbling, 48, 1.2}},
      {{kTrembling, 72, 0.2}, {kPlainDeep, 60, 1.2}, {kWobbling, 48, 1.2}},
      {{kPlainShallow, 40, 0.5}, {kPlainDeep, 60, 1.2}, {kTrembling, 72, 0.2}},
      {{kPlainDeep, 67, 0.08}, {kTrembling, 72, 0.2}, {kWobbling, 36, 1.2}},
  };
  for (const std::size_t budget : {TimbreCache::kDefaultBudget, std::size_t{1}}) {
    TimbreCache cache(budget);
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t n = 0; n < conversions.size(); ++n) {
        SCOPED_TRACE(::testing::Message()
                     << "budget " << budget << ", pass " << pass << ", conversion " << n);
        // One chip alive at a time, as in a conversion.
        std::vector<Timbre> alone, cached;
        {
          PatchAnalysis measure(nullptr, nullptr);
          for (const Measured& m : conversions[n])
            alone.push_back(measure.timbre(m.regs, m.note, m.key_up));
        }
        {
          PatchAnalysis measure(nullptr, &cache);
          for (const Measured& m : conversions[n])
            cached.push_back(measure.timbre(m.regs, m.note, m.key_up));
        }
        for (std::size_t i = 0; i < alone.size(); ++i) {
          SCOPED_TRACE(::testing::Message() << "patch " << i);
          EXPECT_TRUE(same(cached[i], alone[i]));
        }
      }
    }
  }
}

TEST(TimbreCache, OnlyTheOscillatorsPatchesHangOnWhatWasRenderedBefore) {
  // What the cache's key must hold: a patch that takes tremolo and
  // vibrato measures otherwise after another patch, and otherwise after a
  // longer one; after one of other depths as after one of its own length,
  // for a render takes the patch's own depths; a patch that takes neither
  // measures alike after any.
  const auto second = [](const PatchRegs& first, int first_note, const PatchRegs& then) {
    PatchAnalysis measure(nullptr, nullptr);
    measure.timbre(first, first_note, 1.2);
    return measure.timbre(then, 48, 1.2);
  };
  for (const PatchRegs& oscillating : {kWobbling, kTrembling}) {
    const Timbre first = patch_timbre(oscillating, 48);
    EXPECT_FALSE(same(second(kPlainShallow, 60, oscillating), first));
    EXPECT_FALSE(
        same(second(kPlainShallow, 36, oscillating), second(kPlainShallow, 60, oscillating)));
    EXPECT_TRUE(same(second(kPlainDeep, 60, oscillating), second(kPlainShallow, 60, oscillating)));
  }
  for (const PatchRegs& first : {kPlainDeep, kWobbling, kTrembling}) {
    EXPECT_TRUE(same(second(first, 60, kPlainShallow), patch_timbre(kPlainShallow, 48)));
  }
}

}  // namespace
}  // namespace fmquill
