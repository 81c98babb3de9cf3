// Single-file mode: convert_one's result codes and note counts, and the
// real binary run as a user runs it, in a fresh temporary folder: what it
// prints, where, what it writes, how it exits.
#include "app/cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::exists;
using testing::read_file;
using testing::RixSong;
using testing::run_fmquill;
using testing::RunResult;

// Sets only the name the program is started under, leaving the other options at their defaults.
// The usage text repeats that name, so a test that compares the text has to fix it first.
testing::RunOptions named(const char* argv0) {
  testing::RunOptions o;
  o.argv0 = argv0;
  return o;
}

// The usage text for a program started as prog.
std::string usage(const std::string& prog) {
  // Each '@' marks where the program's name goes. The last entry is empty on purpose: the text
  // ends with a blank line, which makes 11 lines in all.
  const char* lines[] = {
      "fmquill —— 把《大富翁 2》RIX 音樂轉成 MIDI",
      "",
      "用法：",
      "  @ <檔案.RIX> [輸出.mid]        轉換單一個 .RIX",
      "  @ <資料夾>/ [輸出資料夾]/     批次轉換資料夾裡所有 .RIX",
      "  @ -v <…>                       顯示詳細訊息（tick 數等）",
      "",
      "範例：",
      "  @ RICHU.RIX                    # → RICHU.mid",
      "  @ ./rix ./mid                  # 批次 → ./mid/*.mid",
      "",
  };
  std::string text;
  for (const char* line : lines) {
    // Walking byte by byte works on this UTF-8 text because the bytes of a multi-byte character
    // are all 0x80 or above, so none can be mistaken for '@' (0x40).
    for (const char* p = line; *p != '\0'; ++p) {
      if (*p == '@') {
        text += prog;
      } else {
        text += *p;
      }
    }
    text += '\n';
  }
  return text;
}

// The lengths of the runs of blanks in a line, left to right.
std::vector<int> blank_runs(const std::string& line) {
  // Counts ASCII spaces only; a full-width character counts as text. For "  P -v x" the result is
  // {2, 1, 1}, and a line without blanks gives an empty list. The loop header has no step: either
  // the branch for other characters or the inner while moves i on.
  std::vector<int> runs;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] != ' ') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && line[i] == ' ') ++i;
    runs.push_back(static_cast<int>(i - start));
  }
  return runs;
}

// The usage() helper above could share a spacing mistake with the program, so this test counts
// blanks and compares raw bytes instead. The name "P" holds no blank and so adds no run of its
// own.
TEST(Usage, TextHasItsSpacingAndPunctuation) {
  // Checked against the counts of blanks, independently of the literal.
  const RunResult r = run_fmquill({"-h"}, ".", named("P"));
  // Only a newline pushes a line, so whatever follows the last newline stays in line and is
  // checked to be empty below.
  std::vector<std::string> lines;
  std::string line;
  for (char ch : r.out) {
    if (ch == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += ch;
    }
  }
  // Fatal, because the checks below index lines up to 8 and read runs[i] for each line; a
  // different count would read out of range.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_TRUE(line.empty()) << "the text ends with a newline";
  const std::vector<std::vector<int>> runs = {{1, 1, 1, 1, 1},
                                              {},
                                              {},
                                              {2, 1, 1, 8, 1},
                                              {2, 1, 1, 5, 1},
                                              {2, 1, 1, 23, 1},
                                              {},
                                              {},
                                              {2, 1, 20, 1, 1},
                                              {2, 1, 1, 18, 1, 1, 1},
                                              {}};
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(blank_runs(lines[i]), runs[i]) << i + 1;
  // UTF-8 bytes are written as escapes so the expected text does not pass through the same literal
  // characters as usage(). A hex escape swallows every hex digit after it, so the character that
  // follows one must not be 0-9 or a-f; here it is a space, 'R' or another escape.
  EXPECT_EQ(lines[0],
            "fmquill \xE2\x80\x94\xE2\x80\x94 \xE6\x8A\x8A\xE3\x80\x8A\xE5\xA4\xA7\xE5\xAF"
            "\x8C\xE7\xBF\x81 2\xE3\x80\x8BRIX \xE9\x9F\xB3\xE6\xA8\x82\xE8\xBD\x89\xE6\x88"
            "\x90 MIDI");
  EXPECT_EQ(lines[2], "\xE7\x94\xA8\xE6\xB3\x95\xEF\xBC\x9A");
  EXPECT_NE(lines[5].find("\xE2\x80\xA6"), std::string::npos) << "ellipsis U+2026";
  EXPECT_NE(lines[5].find("\xEF\xBC\x88tick"), std::string::npos) << "parenthesis U+FF08";
  EXPECT_NE(lines[8].find("# \xE2\x86\x92 RICHU.mid"), std::string::npos) << "arrow U+2192";
}

// Both ways to reach the usage text print it on standard output and differ only in status: 2 when
// no path is given, even with -v, and 0 when help is asked for. Help wins wherever it stands among
// the arguments.
TEST(Usage, WhenToShowItAndHowToExit) {
  testing::TempDir dir;
  // The song must really exist, otherwise the missing one.mid and out.mid would not prove that
  // help stops the conversion.
  ASSERT_TRUE(testing::single_note_song().save(dir / "one.RIX"));
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 2},
      {{"-v"}, 2},
      {{"--verbose", "-v"}, 2},
      {{"-h"}, 0},
      {{"--help"}, 0},
      {{"one.RIX", "out.mid", "-h"}, 0},
      {{"-v", "--help", "one.RIX"}, 0},
  };
  for (const auto& c : cases) {
    // The leading :: is needed: inside fmquill, a plain testing:: finds the project's own helper
    // namespace, not GoogleTest's.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = run_fmquill(c.args, dir.path(), named("./fmq"));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, usage("./fmq"));
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(exists(dir / "out.mid"));
    EXPECT_FALSE(exists(dir / "one.mid"));
  }
}

// When --version and -h are both given, the first one decides, as the last two cases show by
// swapping them. Either one beats a conversion, even when it comes after the song's name.
TEST(Usage, VersionIsOneLineAndConvertsNothing) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::single_note_song().save(dir / "one.RIX"));
  // FMQUILL_VERSION must expand to a string literal, since it is joined to its neighbours at
  // compile time.
  const std::string version = "fmquill " FMQUILL_VERSION "\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--version"}, version},
      {{"one.RIX", "--version"}, version},
      {{"-v", "--version", "one.RIX", "out.mid"}, version},
      {{"--version", "-h"}, version},
      {{"-h", "--version"}, usage("./fmq")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = run_fmquill(c.args, dir.path(), named("./fmq"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(exists(dir / "one.mid"));
    EXPECT_FALSE(exists(dir / "out.mid"));
  }
}

class SingleFile : public ::testing::Test {
 protected:
  // Lays out one input for each outcome. A failed ASSERT here keeps the test body from running, so
  // no test works on a half-built folder.
  void SetUp() override {
    ASSERT_TRUE(testing::single_note_song().save(dir / "one.RIX"));
    // Loads as a song but has no note: an instrument, a wait and the end. It stands for the empty
    // result, as opposed to the failed one.
    ASSERT_TRUE(RixSong().instrument(0, 0).wait(3).end().save(dir / "silent.RIX"));
    testing::write_file(dir / "bad.RIX", "\xAA");
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    // The folder has to be made first. The lower-case suffix is deliberate, to show that .rix is
    // accepted as well as .RIX.
    ASSERT_TRUE(testing::single_note_song().save(dir / "sub/two.rix"));
  }

  // Runs in the temporary folder, so tests pass bare relative names and the expected lines repeat
  // them exactly as typed.
  RunResult fmquill(const std::vector<std::string>& args, const testing::RunOptions& o = {}) {
    return run_fmquill(args, dir.path(), o);
  }

  // GoogleTest builds a new fixture object for each test, so files left by one test are not seen
  // by another.
  testing::TempDir dir;
};

// Without an output name the suffix is replaced by .mid beside the song; trailing slashes are
// dropped first, and an empty second argument counts as none. A given name is used as it is, so
// "song" gets no suffix, and further arguments are ignored. The song's name is padded to 20
// columns: "one.RIX" has 7 characters, so 13 blanks of padding and one separator follow.
TEST_F(SingleFile, ConvertsAndNamesTheOutput) {
  const struct {
    std::vector<std::string> args;
    const char* line;
    // Kept apart from the printed line because the program prints paths untidied:
    // "./sub/../sub/two.mid" on screen is sub/two.mid on disk.
    const char* written;
  } cases[] = {
      {{"one.RIX"}, "  [OK]  one.RIX              -> one.mid (1 音符)\n", "one.mid"},
      {{"one.RIX//"}, "  [OK]  one.RIX              -> one.mid (1 音符)\n", "one.mid"},
      {{"sub/two.rix"}, "  [OK]  sub/two.rix          -> sub/two.mid (1 音符)\n", "sub/two.mid"},
      {{"one.RIX", ""}, "  [OK]  one.RIX              -> one.mid (1 音符)\n", "one.mid"},
      {{"one.RIX", "song"}, "  [OK]  one.RIX              -> song (1 音符)\n", "song"},
      {{"one.RIX", "x.mid", "ignored", "too"},
       "  [OK]  one.RIX              -> x.mid (1 音符)\n",
       "x.mid"},
      {{"-v", "one.RIX", "-v", "y.mid"},
       "  [OK]  one.RIX              -> y.mid (1 音符)\n",
       "y.mid"},
      {{"./sub/../sub/two.rix"},
       "  [OK]  ./sub/../sub/two.rix -> ./sub/../sub/two.mid (1 音符)\n",
       "sub/two.mid"},
      {{"./sub/../sub/../one.RIX"},
       "  [OK]  ./sub/../sub/../one.RIX -> ./sub/../sub/../one.mid (1 音符)\n",
       "one.mid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Several cases write one.mid. Without this, a file left by an earlier case could make a later
    // one pass. The result is ignored, as the file may not exist yet.
    unlink((dir / c.written).c_str());
    const RunResult r = fmquill(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(testing::hex(read_file(dir / c.written)), testing::hex(testing::one_note_midi()));
  }
}

// Lets an independent reader judge the file, not just a byte comparison. The tempo is in
// microseconds per quarter note: 1371429 / 96 is about 14286 per tick, or 70 ticks a second, so
// the note of 10 ticks lasts about a seventh of a second.
TEST_F(SingleFile, MidicsvReadsTheConvertedSong) {
  ASSERT_EQ(fmquill({"one.RIX"}).status, 0);
  EXPECT_EQ(testing::midicsv(dir / "one.mid"),
            "0, 0, Header, 0, 1, 96\n"
            "1, 0, Start_track\n"
            "1, 0, Tempo, 1371429\n"
            "1, 0, Program_c, 0, 31\n"
            "1, 0, Note_on_c, 0, 60, 110\n"
            "1, 10, Note_off_c, 0, 60, 0\n"
            "1, 10, End_track\n"
            "0, 0, End_of_file\n");
}

// The result line goes to standard output in each case, while details reach standard error only
// with -v. The number after rc= is also the exit status; a song without notes is not an error and
// exits with 0.
TEST_F(SingleFile, ResultLinesDiagnosticsAndExitStatus) {
  const struct {
    std::vector<std::string> args;
    const char* out;
    const char* err;
    int status;
  } cases[] = {
      {{"one.RIX"}, "  [OK]  one.RIX              -> one.mid (1 音符)\n", "", 0},
      {{"one.RIX", "-v"}, "  [OK]  one.RIX              -> one.mid (1 音符)\n", "  ticks=15\n", 0},
      {{"-v", "silent.RIX"}, "  [空]  silent.RIX\n", "", 0},
      {{"bad.RIX"}, "  [失敗 rc=2]  bad.RIX\n", "", 2},
      {{"-v", "bad.RIX"}, "  [失敗 rc=2]  bad.RIX\n", "  [!] 載入失敗\n", 2},
      {{"-v", "missing.RIX"}, "  [失敗 rc=2]  missing.RIX\n", "  [!] 載入失敗\n", 2},
      {{"-v", "sub.RIX"}, "  [失敗 rc=2]  sub.RIX\n", "  [!] 載入失敗\n", 2},
      {{"one.RIX", "nowhere/x.mid"}, "  [失敗 rc=4]  one.RIX\n", "", 4},
      {{"-v", "one.RIX", "sub"}, "  [失敗 rc=4]  one.RIX\n", "  [!] 打不開輸出檔\n", 4},
      {{"one.RIX", "out/"}, "  [失敗 rc=4]  one.RIX\n", "", 4},
  };
  // A folder whose name ends in .RIX is still taken for a single song, and then fails to load.
  ASSERT_EQ(mkdir((dir / "sub.RIX").c_str(), 0755), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = fmquill(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
  EXPECT_FALSE(exists(dir / "silent.mid"));
  EXPECT_FALSE(exists(dir / "bad.mid"));
  // An output name ending in a slash does not make single-file mode create a folder.
  EXPECT_FALSE(exists(dir / "out"));
}

TEST_F(SingleFile, AnEmptySongLeavesAnExistingFileAlone) {
  testing::write_file(dir / "silent.mid", "mine");
  const RunResult r = fmquill({"-v", "silent.RIX"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / "silent.mid"), "mine");
}

// The name has 27 characters, more than the 20-column field, so it must be printed whole with just
// one blank before the arrow.
TEST_F(SingleFile, LongPathsAreNotCut) {
  const std::string name = "a-rather-long-song-name.RIX";
  ASSERT_TRUE(testing::single_note_song().save(dir / name));
  EXPECT_EQ(fmquill({name}).out, "  [OK]  " + name + " -> a-rather-long-song-name.mid (1 音符)\n");
}

TEST_F(SingleFile, NamesWithoutTheSuffixGoToFolderMode) {
  // Near misses of the options, mixed-case suffixes, a bare ".RIX" and the
  // empty string are all taken for folders, which do not exist here.
  for (const std::string arg :
       {"-V", "-help", "--Verbose", "-", "one.Rix", "one.rIX", ".RIX", ""}) {
    SCOPED_TRACE(arg);
    const RunResult r = fmquill({arg});
    EXPECT_EQ(r.out, "[!] 資料夾不存在：" + arg + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 4);
    // No output folder may be made when the input folder is missing. For the empty argument the
    // name checked is just "-mid".
    EXPECT_FALSE(exists(dir / (arg + "-mid")));
  }
}

TEST_F(SingleFile, AFileThatCannotBeWrittenWholeIsAFailureInEveryMode) {
  // A file-size limit stands in for a full disk: a write past it fails,
  // and no short file, nor half of a pair, is left behind; so does a
  // folder where a file would go.
  ASSERT_TRUE(testing::restrikes_song().save(dir / "two.RIX"));
  ASSERT_TRUE(testing::two_patches_song().save(dir / "pair.RIX"));
  // A folder where the MIDI file of the pair would go: the bank, written
  // first, can be, the MIDI file then cannot.
  ASSERT_TRUE(testing::two_patches_song().save(dir / "blocked.RIX"));
  // Needed before the loop: the blocked.RIX case relies on this folder occupying the MIDI file's
  // name.
  ASSERT_EQ(mkdir((dir / "blocked.mid").c_str(), 0755), 0);
  const struct {
    const char* name;
    std::vector<std::string> args;
    long limit;  // bytes a file may have, or -1
    const char* line;
    std::vector<std::string> absent;
  } cases[] = {
      {"plain, to the full device",
       {"-v", "one.RIX", "/dev/full"},
       -1,
       "  [失敗 rc=4]  one.RIX\n",
       {}},
      {"plain, a disk full after 40 bytes",
       {"-v", "one.RIX"},
       40,
       "  [失敗 rc=4]  one.RIX\n",
       {"one.mid"}},
      {"--full", {"-f", "-v", "two.RIX", "x.mid"}, 40, "  [失敗 rc=4]  two.RIX\n", {"x.mid"}},
      {"--sf2: the MIDI file fits, the bank does not",
       {"-s", "-v", "pair.RIX"},
       4096,
       "  [失敗 rc=4]  pair.RIX\n",
       {"pair.mid", "pair.sf2"}},
      {"--sf2: the bank is written, then the MIDI file cannot be",
       {"-s", "-v", "blocked.RIX"},
       -1,
       "  [失敗 rc=4]  blocked.RIX\n",
       {"blocked.sf2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RunOptions o;
    o.file_size_limit = c.limit;
    const RunResult r = fmquill(c.args, o);
    EXPECT_EQ(r.out, c.line);
    // One message fits all cases because each passes -v, which is what brings it out.
    EXPECT_EQ(r.err, "  [!] 打不開輸出檔\n");
    EXPECT_EQ(r.status, 4);
    for (const std::string& name : c.absent) EXPECT_FALSE(exists(dir / name)) << name;
  }
  // Removing a partial output must not extend to a device given as the output. The first case
  // lists nothing as absent for that reason, and the device is checked here instead.
  struct stat st {};
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device must survive";
}

TEST_F(SingleFile, ASongNoBankCanHoldIsAFailureToWriteNotASongWithoutNotes) {
  // A program whose bank may hold one sample: the pair's two patches
  // cannot fit, so -s writes neither file and says so as for a full
  // disk, with the song's notes counted; -f, which needs no bank,
  // converts the same song.
  ASSERT_TRUE(testing::two_patches_song().save(dir / "pair.RIX"));
  testing::RunOptions o;
  // This runs another binary through testing::run, so the working folder that the fixture's helper
  // would supply has to be set by hand.
  o.cwd = dir.path();
  const RunResult s = testing::run(FMQUILL_NO_ROOM_BIN, {"-s", "-v", "pair.RIX"}, o);
  EXPECT_EQ(s.out, "  [失敗 rc=4]  pair.RIX\n");
  EXPECT_EQ(s.err, "  [!] 打不開輸出檔\n");
  EXPECT_EQ(s.status, 4);
  EXPECT_FALSE(exists(dir / "pair.mid"));
  EXPECT_FALSE(exists(dir / "pair.sf2"));
  const RunResult f = testing::run(FMQUILL_NO_ROOM_BIN, {"-f", "pair.RIX"}, o);
  EXPECT_EQ(f.status, 0) << f.out << f.err;
  EXPECT_TRUE(exists(dir / "pair.mid"));
  // The same budget holds for every song of a folder.
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  ASSERT_TRUE(testing::two_patches_song().save(dir / "in/pair.RIX"));
  const RunResult folder = testing::run(FMQUILL_NO_ROOM_BIN, {"-s", "in", "out"}, o);
  // Folder mode reports the song with the same rc=4 line, adds a summary with one failure, and
  // exits with 1 where single-file mode exits with 4.
  EXPECT_EQ(folder.out, "  [失敗 rc=4]  in/pair.RIX\n" + testing::summary(0, 0, 1, "out"));
  EXPECT_EQ(folder.status, 1);
  EXPECT_FALSE(exists(dir / "out/pair.sf2"));
}

// Calls the function directly, to see what the binary does not expose: what happens to the
// caller's count for each result code.
TEST(ConvertOne, ResultCodesAndNoteCounts) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::single_note_song().save(dir / "one.RIX"));
  ASSERT_TRUE(RixSong().wait(3).end().save(dir / "silent.RIX"));
  testing::write_file(dir / "bad.RIX", "not a song");
  testing::write_file(dir / "keep.mid", "keep");

  // No song here has 77 notes, so finding 77 afterwards proves that a failed load did not touch
  // the count.
  std::int32_t count = 77;
  EXPECT_EQ(convert_one(dir / "bad.RIX", dir / "bad.mid", false, count), kLoadFailed);
  EXPECT_EQ(count, 77) << "left alone";
  EXPECT_EQ(convert_one(dir / "missing.RIX", dir / "m.mid", false, count), kLoadFailed);
  EXPECT_EQ(count, 77);
  EXPECT_FALSE(exists(dir / "bad.mid"));

  EXPECT_EQ(convert_one(dir / "silent.RIX", dir / "keep.mid", false, count), kNoNotes);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(read_file(dir / "keep.mid"), "keep") << "untouched";

  // Reset so that the 1 below must come from this call: the notes are counted even though the
  // output cannot be opened.
  count = 77;
  EXPECT_EQ(convert_one(dir / "one.RIX", dir / "no/such/dir.mid", false, count), kOutputFailed);
  EXPECT_EQ(count, 1);

  // The failed write left 1 here, the same value expected next, so it is cleared first.
  count = 0;
  EXPECT_EQ(convert_one(dir / "one.RIX", dir / "one.mid", false, count), kConverted);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(testing::hex(read_file(dir / "one.mid")), testing::hex(testing::one_note_midi()));
}

}  // namespace
}  // namespace fmquill
