// Folder mode, through the real binary on folders of composed songs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::exists;
using testing::RixSong;
using testing::RunResult;
using testing::summary;

// One note of MIDI number note on channel 0, ticks 0 to 10.
RixSong note_song(int note) { return RixSong().instrument(0, 0).on(0, note).wait(10).end(); }

// The default of one note fits note_song(), so only songs with more notes pass a count.
std::string ok_line(const std::string& in, const std::string& out, int notes = 1) {
  return "  [OK]  " + in + "  ->  " + out + "   (" + std::to_string(notes) + " 音符)\n";
}
std::string empty_line(const std::string& in) {
  return "  [空]  " + in + "  (抓到 0 個音符；可能太短或純效果音)\n";
}
// rc is the file's own result, 2 when it cannot be loaded and 4 when its output cannot be opened;
// the batch itself then exits with 1.
std::string failed_line(int rc, const std::string& in) {
  return "  [失敗 rc=" + std::to_string(rc) + "]  " + in + "\n";
}

// Whether mid is the file of note_song(note).
bool is_note_file(const std::string& mid, int note) {
  return testing::read_file(mid) == testing::one_note_midi(note);
}

// Each test gets a fresh temporary folder holding an empty "in". The program runs with that folder
// as its working directory, so the tests pass relative names and expect the same relative names in
// the output.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(in().c_str(), 0755), 0); }

  std::string in() const { return dir / "in"; }
  void add(const std::string& name, const RixSong& song) {
    // A failed ASSERT returns from add() only; the test is marked failed but goes on with its next
    // line.
    ASSERT_TRUE(song.save(in() + "/" + name));
  }
  RunResult fmquill(const std::vector<std::string>& args) {
    return testing::run_fmquill(args, dir.path());
  }

  testing::TempDir dir;
};

// Byte order puts '.' before capitals and capitals before small letters, hence .hidden, A, B, a.
// It also puts "a.RIX" before "a.rix", since 'R' (0x52) is below 'r' (0x72).
TEST_F(Folder, SelectsByNameAndConvertsInByteOrder) {
  add("a.rix", note_song(62));
  add("a.RIX", note_song(61));  // same output name as a.rix, converted first
  add("B.rix", note_song(63));
  add("A.RIX", note_song(64));
  add(".hidden.RIX", note_song(65));
  add("x.rix.RIX", note_song(66));  // loses both suffixes
  add("y.RIX.rix", note_song(67));  // loses only the last
  // A suffix counts only in all capitals or all small letters, and only with something before it:
  // ".hidden.RIX" is taken, ".RIX" is not. A file wrongly taken would add a line to the output
  // compared below.
  for (const char* skipped : {"mixed.Rix", "mixed.rIX", ".RIX", ".rix", "RIX", "x.mid", "note"}) {
    add(skipped, note_song(70));
  }
  ASSERT_EQ(mkdir((in() + "/dir.RIX").c_str(), 0755), 0);  // taken by its name, fails to load

  const RunResult r = fmquill({"in"});
  // Seven conversions leave six files, because both a songs write in-mid/a.mid; the summary counts
  // conversions, not files.
  EXPECT_EQ(r.out, ok_line("in/.hidden.RIX", "in-mid/.hidden.mid") +
                       ok_line("in/A.RIX", "in-mid/A.mid") + ok_line("in/B.rix", "in-mid/B.mid") +
                       ok_line("in/a.RIX", "in-mid/a.mid") + ok_line("in/a.rix", "in-mid/a.mid") +
                       failed_line(2, "in/dir.RIX") + ok_line("in/x.rix.RIX", "in-mid/x.mid") +
                       ok_line("in/y.RIX.rix", "in-mid/y.RIX.mid") + summary(7, 0, 1, "in-mid"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(is_note_file(dir / "in-mid/a.mid", 62)) << "the .rix one replaced the .RIX one";
  EXPECT_TRUE(is_note_file(dir / "in-mid/A.mid", 64));
  EXPECT_TRUE(is_note_file(dir / "in-mid/x.mid", 66));
  EXPECT_TRUE(is_note_file(dir / "in-mid/y.RIX.mid", 67));
  EXPECT_FALSE(exists(dir / "in-mid/dir.mid"));
  EXPECT_FALSE(exists(dir / "in-mid/mixed.mid"));
}

TEST_F(Folder, AFailedFileDoesNotStopTheBatch) {
  add("1.RIX", note_song(60));
  // The explicit length keeps the zero byte, which a plain literal would lose. With its signature
  // intact this file loads and counts as empty, while 3.RIX fails to load.
  testing::write_file(in() + "/2.RIX", std::string("\xAA\x55\x00", 3));
  testing::write_file(in() + "/3.RIX", "garbage");
  // Channel 1 is given no instrument, yet its note still counts, so two notes are expected.
  add("4.RIX", RixSong().instrument(0, 0).on(0, 50).on(1, 52).wait(3).end());
  add("5.RIX", RixSong().wait(2).end());
  const RunResult r = fmquill({"-v", "in", "out"});
  EXPECT_EQ(r.out, ok_line("in/1.RIX", "out/1.mid") + empty_line("in/2.RIX") +
                       failed_line(2, "in/3.RIX") + ok_line("in/4.RIX", "out/4.mid", 2) +
                       empty_line("in/5.RIX") + summary(2, 2, 1, "out"));
  // Only converted songs report their ticks: the empty 2.RIX and 5.RIX add nothing, although 5.RIX
  // waits two ticks.
  EXPECT_EQ(r.err, "  ticks=10\n  [!] 載入失敗\n  ticks=3\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(testing::midicsv(dir / "out/4.mid").find("Note_on_c, 1, 52, 110"), std::string::npos);
}

TEST_F(Folder, SongsWithoutNotesAreNoFailure) {
  add("quiet.RIX", RixSong().wait(5).end());
  add("short.rix", RixSong().end());
  const RunResult r = fmquill({"in"});
  EXPECT_EQ(r.out,
            empty_line("in/quiet.RIX") + empty_line("in/short.rix") + summary(0, 2, 0, "in-mid"));
  EXPECT_EQ(r.status, 0);
}

TEST_F(Folder, AnEmptyFolderStillGetsItsOutputFolder) {
  const RunResult r = fmquill({"in"});
  EXPECT_EQ(r.out, summary(0, 0, 0, "in-mid"));
  EXPECT_EQ(r.status, 0);
  struct stat st {};
  ASSERT_EQ(stat((dir / "in-mid").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // umask can only be read by setting it, so the second call puts the old value back. With a mask
  // of 027, for example, the folder must come out as 0750.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0755 & ~mask);
}

TEST_F(Folder, TrailingSlashes) {
  add("s.RIX", note_song(60));
  // Removed from the input folder before it is joined or named after...
  RunResult r = fmquill({"in///"});
  EXPECT_EQ(r.out, ok_line("in/s.RIX", "in-mid/s.mid") + summary(1, 0, 0, "in-mid"));
  EXPECT_TRUE(exists(dir / "in-mid/s.mid"));
  // ...but an output folder is taken as it stands.
  r = fmquill({"in/", "out/"});
  EXPECT_EQ(r.out, ok_line("in/s.RIX", "out//s.mid") + summary(1, 0, 0, "out/"));
  EXPECT_TRUE(exists(dir / "out/s.mid"));
}

// The parent no/such does not exist, so the folder cannot be created. The batch still goes through
// both songs, each failing with 4, and ends with 1. The -v after the folder names is still taken
// as an option.
TEST_F(Folder, AnOutputFolderThatCannotBeMadeFailsEachFile) {
  add("a.RIX", note_song(60));
  add("b.RIX", note_song(61));
  const RunResult r = fmquill({"in", "no/such/place", "-v"});
  EXPECT_EQ(r.out, failed_line(4, "in/a.RIX") + failed_line(4, "in/b.RIX") +
                       summary(0, 0, 2, "no/such/place"));
  EXPECT_EQ(r.err, "  [!] 打不開輸出檔\n  [!] 打不開輸出檔\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(Folder, AnExistingOutputFolderIsUsed) {
  add("a.RIX", note_song(60));
  ASSERT_EQ(mkdir((dir / "in-mid").c_str(), 0700), 0);
  // Old content that must be replaced, as is_note_file() compares the whole file.
  testing::write_file(dir / "in-mid/a.mid", "old");
  EXPECT_EQ(fmquill({"in"}).status, 0);
  EXPECT_TRUE(is_note_file(dir / "in-mid/a.mid", 60));
}

// Unlike a failure within the batch, this ends the run at once with status 4 and no summary,
// before any output folder is made.
TEST_F(Folder, NothingToListIsAMissingFolder) {
  testing::write_file(dir / "notes.txt", "not a folder");
  for (const std::string arg : {"notes.txt", "nothing", "", "nothing/"}) {
    SCOPED_TRACE(arg);
    const RunResult r = fmquill({arg, "out"});
    // Trailing slashes are dropped as the program does, so "nothing/" is shown as "nothing"; the
    // size check leaves the empty name alone.
    std::string shown = arg;
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    EXPECT_EQ(r.out, "[!] 資料夾不存在：" + shown + "\n");
    EXPECT_EQ(r.status, 4);
    EXPECT_FALSE(exists(dir / "out"));
    EXPECT_FALSE(exists(dir / (shown + "-mid")));
  }
}

}  // namespace
}  // namespace fmquill
