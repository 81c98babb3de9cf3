// The General MIDI policy's curves: how the chip's levels become velocity
// and Expression.
#include "midi/gm.h"

#include <gtest/gtest.h>

#include "scales.h"

namespace fmquill {
namespace {

using testing::midi_db;

TEST(Levels, StayWithinADecibelOfTheChip) {
  // Every start level and every later level a note can reach: the level
  // that velocity and Expression imply, against the chip's 0.75 dB steps.
  for (int start = 0; start < 64; ++start) {
    const int v = velocity_for_level(start);
    ASSERT_GE(v, 1);
    if (start * 0.75 <= 24) {
      EXPECT_NEAR(midi_db(v), start * 0.75, 0.5) << "tl " << start;
    }
    for (int tl = start; tl < 64 && tl * 0.75 <= 24; ++tl) {
      EXPECT_NEAR(midi_db(v) + midi_db(expression_for_steps(tl - start)), tl * 0.75, 1.0)
          << "from " << start << " to " << tl;
    }
  }
}

}  // namespace
}  // namespace fmquill
