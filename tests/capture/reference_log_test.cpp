// A real song against the library's own register log of it: the log's
// writes, sampled after every logged tick, must give the notes that
// playing the song through our tap gives.
#include <gtest/gtest.h>

#include "capture/note_capture.h"
#include "capture/play.h"
#include "chip/opl_tap.h"
#include "readings.h"
#include "support.h"

namespace fmquill {
namespace {

// The notes of the log's writes, sampled after every logged tick.
Capture notes_from_log(const std::string& path) {
  OPLTap registers;  // fed by the log instead of the player
  NoteList list;
  NoteCapture sampler(list);
  Capture out;
  testing::replay_register_log(
      path, [&registers](int reg, int val) { registers.write(reg, val); },
      [&] {
        // Every channel at every tick: no shortcut for unchanged ones.
        for (int c = 0; c < kChannels; ++c) sampler.sample(c, registers.a0(c), registers.b0(c));
        sampler.end_tick(static_cast<std::int32_t>(out.ticks));
        ++out.ticks;
      });
  sampler.finish(static_cast<std::int32_t>(out.ticks));
  out.notes = list.notes();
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
