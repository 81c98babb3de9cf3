// Where each patch of a full conversion is found: the banks patches take,
// against what synthesizers and Debian's TiMidity++ configurations make
// of the others.
#include "midi/presets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "midi/kit.h"
#include "support.h"

namespace fmquill {
namespace {

TEST(Presets, BanksPassOverThoseThatOtherSetsOrSynthesizersTakeOver) {
  // TiMidity++ plays a bank or drumset its configuration defines before
  // one of the song's bank; XG and General MIDI 2 synthesizers read
  // banks 64, 120, 126 and 127 as drum or effects parts.
  std::set<int> banks;
  for (int n = 1; n <= 130; ++n) banks.insert(patch_bank(n));
  EXPECT_EQ(banks.size(), 120u);
  EXPECT_EQ(*banks.begin(), 1);
  EXPECT_EQ(*banks.rbegin(), 125);
  for (const int taken : {0, 8, 9, 16, 64, 120, 126, 127})
    EXPECT_EQ(banks.count(taken), 0u) << taken;
  for (int n = 1; n < 120; ++n) EXPECT_LT(patch_bank(n), patch_bank(n + 1)) << n;

  // Debian's configurations of General MIDI sets, where installed.
  int read = 0;
  for (const char* cfg : {"/etc/timidity/fluidr3_gm.cfg", "/etc/timidity/timgm6mb.cfg"}) {
    std::istringstream lines(testing::read_file(cfg));
    for (std::string line; std::getline(lines, line);) {
      int n = -1;
      if (std::sscanf(line.c_str(), "bank %d", &n) == 1) {
        EXPECT_EQ(banks.count(n), 0u) << cfg << " defines bank " << n;
      } else if (std::sscanf(line.c_str(), "drumset %d", &n) == 1) {
        EXPECT_NE(n, kKitProgram) << cfg << " defines drumset " << n;
      }
      read += n >= 0;
    }
  }
  if (read == 0) GTEST_SKIP() << "no General MIDI set configured for TiMidity++ here";
}

}  // namespace
}  // namespace fmquill
