// A real song against the library's own register log of it: the log's
// writes, sampled after every logged tick, must give the notes that
// playing the song through our tap gives.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "capture/note_capture.h"
#include "capture/play.h"
#include "chip/opl_tap.h"
#include "support.h"

namespace fmquill {
namespace {

// The log holds "init", then one "REG <- VAL" line (hexadecimal) per chip
// write and "r70.00" after every update that returned true.
Capture notes_from_log(const std::string& path) {
  std::ifstream log(path);
  OPLTap registers;  // fed by the log instead of the player
  NoteCapture sampler;
  Capture out;
  std::string line;
  while (std::getline(log, line)) {
    if (line.rfind("r70", 0) == 0) {
      // Every channel at every tick: no shortcut for unchanged ones.
      for (int c = 0; c < kChannels; ++c) {
        sampler.sample(c, static_cast<std::int32_t>(out.ticks), registers.reg_a0[c],
                       registers.reg_b0[c]);
      }
      ++out.ticks;
      continue;
    }
    std::istringstream fields(line);
    std::string arrow;
    int reg = 0;
    int val = 0;
    if (fields >> std::hex >> reg >> arrow >> val && arrow == "<-") registers.write(reg, val);
  }
  sampler.finish(static_cast<std::int32_t>(out.ticks));
  out.notes = sampler.notes();
  return out;
}

TEST(ReferenceLog, PlayingTheSongMatchesTheLibrarysLog) {
  const std::string dir = testing::testdata_dir();
  if (dir.empty()) GTEST_SKIP() << "no shared test data beside the project";
  const Capture expected = notes_from_log(dir + "/RI051.ref");
  ASSERT_EQ(expected.ticks, 2743u);
  ASSERT_GT(expected.notes.size(), 100u);

  Capture played;
  ASSERT_EQ(capture_song(testing::file_bytes(dir + "/RI051.RIX"), played), kConverted);
  EXPECT_EQ(played.ticks, expected.ticks);
  ASSERT_EQ(played.notes.size(), expected.notes.size());
  for (std::size_t i = 0; i < played.notes.size(); ++i) {
    ASSERT_TRUE(played.notes[i] == expected.notes[i]) << "note " << i;
  }
}

}  // namespace
}  // namespace fmquill
