// Damaged and hostile input: every one must end in its result line and
// exit status, never in a crash, a hang or a leak.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "app/cli.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::RixSong;
using testing::RunResult;
using testing::TempDir;

// Built from a range, so zero bytes within the song do not end the string.
std::string bytes(const RixSong& s) {
  const std::vector<std::uint8_t> b = s.bytes();
  return std::string(b.begin(), b.end());
}

// The arguments are the offsets of the instrument and event blocks; the cases below point them
// past the end of the file or both at the same place.
std::string header(int ins_block, int mus_block) {
  const std::vector<std::uint8_t> h = testing::rix_header(ins_block, mus_block);
  return std::string(h.begin(), h.end());
}

// A file without a valid signature fails with 2. Once the signature is right, damage further in is
// no failure: the song ends where its bytes do, and the result is empty or holds the notes read
// until then, with status 0. Names are padded to 20 columns before the arrow, which the longer
// instruments-past-end.RIX overruns.
TEST(HostileInput, EachFileGivesItsResultLine) {
  const std::string note = bytes(testing::single_note_song());
  const struct {
    const char* name;
    // A plain literal stops at its first zero byte, so contents with zeros are built with an
    // explicit length or from header().
    std::string content;
    const char* line;
    int status;
  } cases[] = {
      {"empty.RIX", "", "  [失敗 rc=2]  empty.RIX\n", 2},
      {"one-byte.RIX", "\xAA", "  [失敗 rc=2]  one-byte.RIX\n", 2},
      {"wrong-signature.RIX", "\x55\xAA" + note.substr(2), "  [失敗 rc=2]  wrong-signature.RIX\n",
       2},
      {"text.RIX", "RIX? no, a text file\n", "  [失敗 rc=2]  text.RIX\n", 2},
      {"signature-only.RIX", "\xAA\x55", "  [空]  signature-only.RIX\n", 0},
      {"offsets-past-end.RIX", header(0xFFFF, 0xFFFF), "  [空]  offsets-past-end.RIX\n", 0},
      {"events-past-end.RIX", header(14, 0xFFFF) + std::string(64, '\0'),
       "  [空]  events-past-end.RIX\n", 0},
      {"instruments-past-end.RIX", header(0xFFF0, 14) + note.substr(78),
       "  [OK]  instruments-past-end.RIX -> instruments-past-end.mid (1 音符)\n", 0},
      {"cut-after-note.RIX", note.substr(0, note.size() - 5),
       "  [OK]  cut-after-note.RIX   -> cut-after-note.mid (1 音符)\n", 0},
      {"cut-mid-pair.RIX", note.substr(0, 78 + 5), "  [空]  cut-mid-pair.RIX\n", 0},
      {"garbage-events.RIX",
       header(14, 14) + std::string(200, '\xC3') + std::string("\x1C\x00", 2) +
           std::string(200, '\xA5'),
       "  [OK]  garbage-events.RIX   -> garbage-events.mid (1 音符)\n", 0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_file(dir / c.name, c.content);
    const RunResult r = testing::run_fmquill({c.name}, dir.path());
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(HostileInput, OnlyRegularFilesAreRead) {
  // A FIFO would block the player for good, a device feed it forever.
  TempDir dir;
  // No process opens the other end of this pipe, so a plain blocking open for reading would never
  // return.
  ASSERT_EQ(mkfifo((dir / "pipe.RIX").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero.RIX").c_str()), 0);
  ASSERT_EQ(symlink("/dev/urandom", (dir / "random.rix").c_str()), 0);
  ASSERT_TRUE(testing::single_note_song().save(dir / "song.RIX"));
  // A link is judged by what it points to: this one leads to a regular file and converts, while
  // those to devices fail.
  ASSERT_EQ(symlink("song.RIX", (dir / "link.RIX").c_str()), 0);
  const RunResult one = testing::run_fmquill({"-v", "pipe.RIX"}, dir.path());
  EXPECT_EQ(one.out, "  [失敗 rc=2]  pipe.RIX\n");
  EXPECT_EQ(one.err, "  [!] 載入失敗\n");
  EXPECT_EQ(one.status, 2);

  // The output folder lies inside the input folder here, but its name has no song suffix, so it is
  // not taken as a song.
  const RunResult all = testing::run_fmquill({".", "out"}, dir.path());
  EXPECT_EQ(all.out,
            "  [OK]  ./link.RIX  ->  out/link.mid   (1 音符)\n"
            "  [失敗 rc=2]  ./pipe.RIX\n"
            "  [失敗 rc=2]  ./random.rix\n"
            "  [OK]  ./song.RIX  ->  out/song.mid   (1 音符)\n"
            "  [失敗 rc=2]  ./zero.RIX\n"
            "批次完成：成功 2，空樂曲 0，失敗 3  → 輸出到 out/\n");
  // In a batch a failure gives 1, where pipe.RIX alone gave 2.
  EXPECT_EQ(all.status, 1);
}

// The second note would start at tick 2005000, past the cap of 2000000, so one note is counted.
// The held note gets its Note_off at the cap itself instead of being left sounding.
TEST(HostileInput, ASongLongerThanTheCapIsCutAndFast) {
  // Eight hours of one held note and then more: cut at the cap, converted.
  TempDir dir;
  ASSERT_TRUE(RixSong()
                  .instrument(0, 0)
                  .on(0, 60)
                  .wait(kMaxTicks + 5000)
                  .on(1, 50)
                  .wait(1)
                  .end()
                  .save(dir / "long.RIX"));
  const RunResult r = testing::run_fmquill({"-v", "long.RIX"}, dir.path());
  EXPECT_EQ(r.out, "  [OK]  long.RIX             -> long.mid (1 音符)\n");
  EXPECT_EQ(r.err, "  ticks=2000000\n");
  EXPECT_NE(testing::midicsv(dir / "long.mid").find("2000000, Note_off_c, 0, 60, 0"),
            std::string::npos);
}

// Inputs that once broke something, kept by the fuzzing runs.
TEST(HostileInput, SavedFuzzFindingsConvertCleanly) {
  const std::string findings = FMQUILL_SOURCE_DIR "/fuzz/findings";
  dirent** entries = nullptr;
  const int n = scandir(findings.c_str(), &entries, nullptr, alphasort);
  // scandir returns -1 when the folder cannot be read, and then there is no list to walk or free.
  ASSERT_GE(n, 0);
  TempDir dir;
  int inputs = 0;
  for (int i = 0; i < n; ++i) {
    const std::string name = entries[i]->d_name;
    // The name has been copied, so the entry can go now; freeing it before the skip below keeps
    // hidden names from leaking.
    std::free(entries[i]);
    if (name[0] == '.') continue;
    ++inputs;
    // Each input is copied to the same finding.RIX, so only this trace tells which one failed.
    SCOPED_TRACE(name);
    const std::string song = dir / "finding.RIX";
    testing::write_file(song, testing::read_file(findings + "/" + name));
    const RunResult r = testing::run_fmquill({song, dir / "finding.mid"}, dir.path());
    // Converted or empty gives 0 and a refused file 2. Any other status fails the test, including
    // 4 for an output that could not be opened.
    EXPECT_TRUE(r.status == 0 || r.status == 2) << r.status;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with a result line; the count below allows no second line.
    EXPECT_EQ(r.out.rfind("  [", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  }
  // scandir allocates the array separately from its entries, which were freed in the loop.
  std::free(entries);
  EXPECT_GT(inputs, 0) << "no saved input in " << findings << ": this test would check nothing";
}

}  // namespace
}  // namespace fmquill
