// The lines that tell what became of a song, which the command line
// prints and the page shows: one for a file on its own, one for each file
// of a folder, and the folder's summary.
#include "convert/lines.h"

#include <gtest/gtest.h>

#include <string>

namespace fmquill {
namespace {

TEST(Lines, EachResultItsLine) {
  const std::string long_name = "a-rather-long-song-name.RIX";
  const struct {
    std::string line, expected;
  } cases[] = {
      {result_line("one.RIX", "one.mid", kConverted, 1, Mode::kPlain),
       "  [OK]  one.RIX              -> one.mid (1 音符)\n"},
      {result_line(long_name, "x.mid", kConverted, 12, Mode::kFull),
       "  [OK]  " + long_name + " -> x.mid (12 音符)\n"},
      {result_line("x.RIX", "out/x.mid", kConverted, 3, Mode::kBank),
       "  [OK]  x.RIX                -> out/x.mid + out/x.sf2 (3 音符)\n"},
      {result_line("one.RIX", "one.mid", kNoNotes, 0, Mode::kBank), "  [空]  one.RIX\n"},
      {result_line("one.RIX", "one.mid", kNoPlayer, 0, Mode::kPlain), "  [失敗 rc=1]  one.RIX\n"},
      {result_line("one.RIX", "one.mid", kLoadFailed, 0, Mode::kFull), "  [失敗 rc=2]  one.RIX\n"},
      {result_line("one.RIX", "one.mid", kOutputFailed, 5, Mode::kPlain),
       "  [失敗 rc=4]  one.RIX\n"},
      {folder_line("in/a.RIX", "out/a.mid", kConverted, 2, Mode::kPlain),
       "  [OK]  in/a.RIX  ->  out/a.mid   (2 音符)\n"},
      {folder_line("in/a.RIX", "out/a.mid", kConverted, 2, Mode::kBank),
       "  [OK]  in/a.RIX  ->  out/a.mid + out/a.sf2   (2 音符)\n"},
      {folder_line("in/a.RIX", "out/a.mid", kNoNotes, 0, Mode::kFull),
       "  [空]  in/a.RIX  (抓到 0 個音符；可能太短或純效果音)\n"},
      {folder_line("in/a.RIX", "out/a.mid", kLoadFailed, 0, Mode::kPlain),
       "  [失敗 rc=2]  in/a.RIX\n"},
      {summary_line(3, 1, 1, "./mid"), "批次完成：成功 3，空樂曲 1，失敗 1  → 輸出到 ./mid/\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, c.expected);
}

}  // namespace
}  // namespace fmquill
