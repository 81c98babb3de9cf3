// The demo song that the README's quick start converts.
#include <gtest/gtest.h>

#include "demo_song.h"
#include "support.h"

namespace fmquill {
namespace {

TEST(DemoSong, TheShippedFileIsTheComposedOne) {
  // Turned into a std::string below, so the comparison with the file's content covers its length
  // and each byte, zero bytes too.
  const std::vector<std::uint8_t> composed = testing::demo_song().bytes();
  EXPECT_EQ(testing::read_file(FMQUILL_SOURCE_DIR "/demo/twinkle.RIX"),
            std::string(composed.begin(), composed.end()))
      << "run build-test/tests/compose_demo demo/twinkle.RIX after changing the song";
}

TEST(DemoSong, ConvertsToThreeParts) {
  testing::TempDir dir;
  const testing::RunResult r =
      testing::run_fmquill({FMQUILL_SOURCE_DIR "/demo/twinkle.RIX", dir / "t.mid"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("(90 音符)"), std::string::npos) << r.out;
  const std::string csv = testing::midicsv(dir / "t.mid");
  // midicsv writes the channel and then the program after Program_c, so channels 0 and 2 must both
  // carry program 31 and stay separate parts.
  EXPECT_NE(csv.find("Program_c, 0, 31"), std::string::npos);
  EXPECT_NE(csv.find("Program_c, 1, 32"), std::string::npos);
  EXPECT_NE(csv.find("Program_c, 2, 31"), std::string::npos);
}

}  // namespace
}  // namespace fmquill
