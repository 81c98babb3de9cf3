// The Windows program, fmquill.exe, run under wine as a user runs it and
// held to the native binary: the same arguments in twin folders must
// give the same lines, diagnostics, exit statuses and files, byte for
// byte. tests/windows/run.sh builds the program and runs this with
// FMQUILL_EXE naming it, WINEPREFIX a prefix of the run's own and its
// wineserver already up.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

#include "rix_song.h"
#include "smf_bytes.h"
#include "support.h"

namespace fmquill {
namespace {

// Where ../shared/testdata is not beside the project (a clone of its own),
// the twins are compared on the composed songs alone, as the native
// suite skips what needs the real ones; said, so that it is seen.
void without_the_real_songs() {
  std::cout
      << "[   NOTE   ] no ../shared/testdata beside the project: the real songs are not compared\n";
}

namespace fs = std::filesystem;
using testing::RixSong;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;

std::string windows_exe() {
  const char* exe = std::getenv("FMQUILL_EXE");
  return exe != nullptr ? exe : "";
}

// The name the Windows program is started under in wine, which its usage
// text shows: its path on wine's drive Z:, the root of the Linux files.
std::string windows_argv0() {
  std::string name = "Z:" + fs::absolute(windows_exe()).string();
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

// Every regular file under dir, by its path below dir, with its bytes.
std::map<std::string, std::string> files_under(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), dir).string()] = testing::read_file(entry.path().string());
    }
  }
  return files;
}

// The native binary and the Windows program side by side, each in a
// folder of its own that starts with the same songs.
class Twins : public ::testing::Test {
 protected:
  void SetUp() override {
    if (windows_exe().empty()) GTEST_FAIL() << "FMQUILL_EXE is not set: run tests/windows/run.sh";
  }

  // Puts the same file in both folders.
  void add(const std::string& name, const std::string& bytes) {
    for (const TempDir* d : {&linux_dir, &windows_dir}) {
      fs::create_directories(fs::path(d->path() + "/" + name).parent_path());
      testing::write_file(*d / name, bytes);
    }
  }
  void add(const std::string& name, const RixSong& song) {
    const std::vector<std::uint8_t> b = song.bytes();
    add(name, std::string(b.begin(), b.end()));
  }
  void add_folder(const std::string& name) {
    for (const TempDir* d : {&linux_dir, &windows_dir}) fs::create_directories(*d / name);
  }

  // The native binary, started under the Windows program's name.
  RunResult on_linux(const std::vector<std::string>& args, RunOptions o = {}) {
    const std::string argv0 = windows_argv0();
    o.cwd = linux_dir.path();
    o.argv0 = argv0.c_str();
    return testing::run(FMQUILL_BIN, args, o);
  }
  // Under a heavy load wine now and then ends with status 1 having
  // started nothing: no line, no diagnostic, which fmquill never does (its
  // status 1 comes with a failure line). Such a run is wine's, not the
  // program's, and is made again, said so that it is seen.
  RunResult on_windows(const std::vector<std::string>& args, RunOptions o = {}) {
    o.cwd = windows_dir.path();
    o.wrapper = {"wine"};
    RunResult r = testing::run(windows_exe(), args, o);
    for (int again = 0; again < 2 && r.status == 1 && r.out.empty() && r.err.empty(); ++again) {
      std::cout << "[   NOTE   ] wine ended with status 1 and nothing printed; run again\n";
      r = testing::run(windows_exe(), args, o);
    }
    return r;
  }

  // Runs args on both and expects the same lines, diagnostics and exit
  // status.
  void expect_same_run(const std::vector<std::string>& args, const RunOptions& o = {}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult l = on_linux(args, o);
    const RunResult w = on_windows(args, o);
    EXPECT_EQ(w.out, l.out);
    EXPECT_EQ(w.err, l.err);
    EXPECT_EQ(w.status, l.status);
  }

  // The same, and the same files in the two folders afterwards.
  void expect_twins(const std::vector<std::string>& args, const RunOptions& o = {}) {
    expect_same_run(args, o);
    SCOPED_TRACE(::testing::PrintToString(args));
    expect_same_files();
  }

  void expect_same_files() {
    const auto l = files_under(linux_dir.path());
    const auto w = files_under(windows_dir.path());
    for (const auto& [name, bytes] : l) {
      const auto it = w.find(name);
      if (it == w.end()) {
        ADD_FAILURE() << name << ": not written on Windows";
      } else if (it->second != bytes) {
        ADD_FAILURE() << name << ": " << it->second.size() << " bytes on Windows, " << bytes.size()
                      << " on Linux";
      }
    }
    for (const auto& [name, bytes] : w) {
      if (l.count(name) == 0) ADD_FAILURE() << name << ": written on Windows only";
    }
  }

  TempDir linux_dir;
  TempDir windows_dir;
};

const char* const kModes[] = {nullptr, "-f", "-s"};

std::vector<std::string> with_mode(const char* mode, std::vector<std::string> args) {
  if (mode != nullptr) args.insert(args.begin(), mode);
  return args;
}

TEST_F(Twins, EverySongInEveryModeAsOnLinux) {
  // The real songs, the demo and random composed ones: rhythm mode with
  // its drum noise (the C library's rand() on Linux, glibc's generator
  // linked into the program on Windows), bends, volumes.
  std::vector<std::string> names;
  TempDir composed;
  const RunResult made =
      testing::run(FMQUILL_BINARY_DIR "/compose_random", {composed.path(), "40", "26"});
  ASSERT_EQ(made.status, 0) << made.err;
  bool holds_eof_byte = false;
  for (const auto& entry : fs::directory_iterator(composed.path())) {
    const std::string bytes = testing::read_file(entry.path().string());
    holds_eof_byte |= bytes.find('\x1A') != std::string::npos;
    names.push_back("songs/" + entry.path().filename().string());
    add(names.back(), bytes);
  }
  // Byte 0x1A ends a file read in text mode on Windows.
  EXPECT_TRUE(holds_eof_byte) << "no song holds byte 0x1A";
  add("songs/twinkle.RIX", testing::read_file(FMQUILL_SOURCE_DIR "/demo/twinkle.RIX"));
  const std::string real = testing::testdata_dir();
  if (real.empty()) {
    without_the_real_songs();
  } else {
    for (const char* song : {"RI051.RIX", "03B.RIX"}) {
      add(std::string("songs/") + song, testing::read_file(real + "/" + song));
    }
  }

  // Each run writes files of its own, all compared at the end.
  for (const char* mode : kModes) {
    const std::string name = mode != nullptr ? mode : "plain";
    SCOPED_TRACE(name);
    add_folder(name);
    expect_same_run(with_mode(mode, {"-v", "songs", name + "/folder"}));
    for (const std::string& song : names) {
      const std::string stem = song.substr(song.rfind('/') + 1);
      expect_same_run(with_mode(mode, {"-v", song, name + "/" + stem + ".mid"}));
    }
  }
  expect_twins({"songs/RI051.RIX"});
}

TEST_F(Twins, ChineseNamesInBothModes) {
  add("樂曲/大富翁.RIX", testing::single_note_song());
  add("樂曲/第二首.rix", RixSong().instrument(0, 0).on(0, 50).on(1, 52).wait(3).end());
  add("樂曲/無聲.RIX", RixSong().wait(2).end());
  add_folder("輸出");
  for (const char* mode : kModes) {
    SCOPED_TRACE(mode != nullptr ? mode : "plain");
    expect_twins(with_mode(mode, {"樂曲/大富翁.RIX"}));
    expect_twins(with_mode(mode, {"-v", "樂曲/第二首.rix", "輸出/歌.mid"}));
    expect_twins(with_mode(mode, {"-v", "樂曲"}));
    expect_twins(with_mode(mode, {"樂曲", "輸出"}));
    expect_twins(with_mode(mode, {"沒有這個資料夾"}));
  }
  EXPECT_TRUE(testing::exists(windows_dir / "樂曲-mid/大富翁.mid"));
}

TEST_F(Twins, FailuresGiveTheSameLinesAndStatuses) {
  add("one.RIX", testing::single_note_song());
  add("silent.RIX", RixSong().instrument(0, 0).wait(3).end());
  add("bad.RIX", "\xAA");
  add("notes.txt", "not a folder");
  add("in/a.RIX", testing::single_note_song());
  add("in/b.RIX", "garbage");
  add_folder("sub.RIX");  // a folder named like a song
  add_folder("in/dir.RIX");
  add_folder("empty");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-h"},
      {"--version"},
      {"-v"},
      {"one.RIX", "x.mid", "--help"},
      {"-v", "silent.RIX"},
      {"-v", "bad.RIX"},
      {"-v", "missing.RIX"},
      {"-v", "sub.RIX"},
      {"-v", "one.RIX", "nowhere/x.mid"},
      {"-v", "one.RIX", "sub.RIX"},
      {"one.RIX", "out/"},
      {"-s", "-v", "one.RIX", "nowhere/x.mid"},
      {"notes.txt"},
      {""},
      {"nothing/"},
      {"-V"},
      {"empty"},
      {"-v", "in", "no/such/place"},
      {"-v", "in///"},
      {"in/", "out/"},
  };
  for (const auto& args : cases) expect_twins(args);
}

TEST_F(Twins, AFifoNamedLikeASongIsRefusedWithoutWaiting) {
  add("song.RIX", testing::single_note_song());
  for (const TempDir* d : {&linux_dir, &windows_dir}) {
    ASSERT_EQ(mkfifo((*d / "pipe.RIX").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((*d / "in").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((*d / "in/pipe.rix").c_str(), 0644), 0);
    testing::write_file(*d / "in/song.RIX", testing::read_file(*d / "song.RIX"));
  }
  expect_twins({"-v", "pipe.RIX"});
  expect_twins({"-v", "in"});
}

TEST_F(Twins, AWriteThatFailsLeavesNoShortFile) {
  // A file-size limit stands in for a full disk: the write past 40 bytes
  // fails (in wine too, whose server, started before without the limit,
  // keeps its own files), and neither a new file nor the old one it was
  // replacing may stay behind, the bank of a pair neither.
  add("one.RIX", testing::single_note_song());
  add("old.mid", "old");
  RunOptions limited;
  limited.file_size_limit = 40;
  expect_twins({"-v", "one.RIX"}, limited);
  expect_twins({"-v", "one.RIX", "old.mid"}, limited);
  expect_twins({"-v", "-s", "one.RIX", "pair.mid"}, limited);
  EXPECT_FALSE(testing::exists(windows_dir / "old.mid"));
  EXPECT_FALSE(testing::exists(windows_dir / "one.mid"));
  EXPECT_FALSE(testing::exists(windows_dir / "pair.sf2"));
}

TEST_F(Twins, BackslashesEndAFolderNameAsSlashesDo) {
  add("in/a.RIX", testing::single_note_song());
  const RunResult l = on_linux({"in/"});
  for (const char* name : {"in\\", "in\\\\", "in/\\"}) {
    SCOPED_TRACE(name);
    const RunResult w = on_windows({name});
    EXPECT_EQ(w.out, l.out);
    EXPECT_EQ(w.status, l.status);
  }
  expect_same_files();
}

TEST_F(Twins, ADriveRootIsAFolderToConvert) {
  // wine's drives are links in its prefix: R: is made to name a folder of
  // the test's own. A root keeps its separator ("R:" alone would be the
  // current folder of drive R:), and an empty root, which lists neither
  // "." nor "..", is still a folder.
  const char* prefix = std::getenv("WINEPREFIX");
  ASSERT_NE(prefix, nullptr);
  const std::string drive = std::string(prefix) + "/dosdevices/r:";
  TempDir root;
  ASSERT_EQ(symlink(root.path().c_str(), drive.c_str()), 0);
  const struct {
    const char* arg;
    const char* shown;  // the root as the lines show it
  } cases[] = {{"R:\\", "R:\\"}, {"R:\\\\", "R:\\"}, {"R:/", "R:/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    fs::remove_all(root / "-mid");
    fs::remove(root / "a.RIX");
    RunResult r = on_windows({c.arg});
    EXPECT_EQ(r.out,
              "批次完成：成功 0，空樂曲 0，失敗 0  → 輸出到 " + std::string(c.shown) + "-mid/\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(testing::single_note_song().save(root / "a.RIX"));
    r = on_windows({c.arg});
    const std::string shown = c.shown;
    EXPECT_EQ(r.out, "  [OK]  " + shown + "/a.RIX  ->  " + shown + "-mid/a.mid   (1 音符)\n" +
                         "批次完成：成功 1，空樂曲 0，失敗 0  → 輸出到 " + shown + "-mid/\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testing::read_file(root / "-mid/a.mid").size(), 44u);
  }
  unlink(drive.c_str());
}

TEST_F(Twins, ArchivesInEveryModeAsOnLinux) {
  // The games' archives are what Windows players have: the real songs and
  // random composed ones (byte 0x1A among them) with empty entries, one
  // that is no song and one past the end; Chinese and lower-case names;
  // every archive that names no songs.
  TempDir composed;
  const RunResult made =
      testing::run(FMQUILL_BINARY_DIR "/compose_random", {composed.path(), "6", "91"});
  ASSERT_EQ(made.status, 0) << made.err;
  std::vector<std::vector<std::uint8_t>> songs;
  for (const auto& entry : fs::directory_iterator(composed.path())) {
    const std::string b = testing::read_file(entry.path().string());
    songs.emplace_back(b.begin(), b.end());
    songs.emplace_back();  // an empty entry after each
  }
  songs.push_back({'n', 'o', ' ', 's', 'o', 'n', 'g'});
  const std::string real = testing::testdata_dir();
  if (real.empty()) {
    without_the_real_songs();
  } else {
    for (const char* song : {"RI051.RIX", "03B.RIX"})
      songs.push_back(testing::file_bytes(real + "/" + song).bytes);
  }
  const std::vector<std::uint8_t> archive = testing::mkf_archive(songs);
  add("遊戲/音樂.MKF", std::string(archive.begin(), archive.end()));
  add("mus.mkf", std::string(archive.begin(), archive.end()));
  const std::vector<std::uint8_t> one = testing::single_note_song().bytes();
  const auto n = static_cast<std::uint32_t>(one.size());
  const std::vector<std::uint8_t> broken = testing::mkf_bytes({12, 12 + n, 99999}, one);
  add("broken.MKF", std::string(broken.begin(), broken.end()));
  add("empty.MKF", "");
  add("short.MKF", std::string("\x08\x00", 2));
  add("odd.MKF", std::string("\x06\x00\x00\x00\x06\x00", 6));
  add("long.MKF", std::string("\x00\x5A\x62\x02", 4) + std::string(one.begin(), one.end()));
  add_folder("folder.MKF");
  add_folder("out");
  for (const char* mode : kModes) {
    SCOPED_TRACE(mode != nullptr ? mode : "plain");
    expect_twins(with_mode(mode, {"-v", "遊戲/音樂.MKF"}));
    expect_twins(with_mode(mode, {"mus.mkf", "out"}));
    expect_twins(with_mode(mode, {"-v", "broken.MKF"}));
  }
  for (const char* name :
       {"empty.MKF", "short.MKF", "odd.MKF", "long.MKF", "folder.MKF", "missing.MKF"}) {
    expect_twins({"-v", name});
  }
  EXPECT_TRUE(testing::exists(windows_dir / "遊戲/音樂-mid/音樂-000.mid"));
}

TEST_F(Twins, AnArchiveNamedWithBackslashesOrADrive) {
  // Windows names an archive in a folder with backslashes, and "S:MUS.MKF"
  // in drive S:'s current folder: the files are named after the archive
  // alone, and go beside it.
  const std::vector<std::uint8_t> archive =
      testing::mkf_archive({testing::single_note_song().bytes()});
  add("in/MUS.MKF", std::string(archive.begin(), archive.end()));
  const std::string ok = "   (1 音符)\n批次完成：成功 1，空樂曲 0，失敗 0  → 輸出到 ";
  RunResult r = on_windows({"in\\MUS.MKF"});
  EXPECT_EQ(r.out, "  [OK]  in\\MUS.MKF #0  ->  in\\MUS-mid/MUS-000.mid" + ok + "in\\MUS-mid/\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(testing::read_file(windows_dir / "in/MUS-mid/MUS-000.mid"), testing::one_note_midi());

  const char* prefix = std::getenv("WINEPREFIX");
  ASSERT_NE(prefix, nullptr);
  const std::string drive = std::string(prefix) + "/dosdevices/s:";
  TempDir root;
  ASSERT_EQ(symlink(root.path().c_str(), drive.c_str()), 0);
  testing::write_file(root / "MUS.MKF", std::string(archive.begin(), archive.end()));
  r = on_windows({"S:MUS.MKF"});
  EXPECT_EQ(r.out, "  [OK]  S:MUS.MKF #0  ->  S:MUS-mid/MUS-000.mid" + ok + "S:MUS-mid/\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(testing::read_file(root / "MUS-mid/MUS-000.mid"), testing::one_note_midi());
  unlink(drive.c_str());
}

TEST_F(Twins, TheWayBackAsOnLinux) {
  // MIDI files written back as RIX songs, under Chinese names: each
  // song's --sf2 pair, whose patches come from the bank beside the MIDI
  // file, and its full file alone, on freedoom's voices. The songs: the
  // real ones and random composed ones (rhythm mode, bends, volumes), as
  // the native binary converts them.
  TempDir made;
  const RunResult composed =
      testing::run(FMQUILL_BINARY_DIR "/compose_random", {made.path(), "6", "34"});
  ASSERT_EQ(composed.status, 0) << composed.err;
  const std::string real = testing::testdata_dir();
  if (real.empty()) {
    without_the_real_songs();
  } else {
    for (const char* song : {"RI051.RIX", "03B.RIX"}) {
      testing::write_file(made / song, testing::read_file(real + "/" + song));
    }
  }
  std::vector<fs::path> songs;
  for (const auto& entry : fs::directory_iterator(made.path())) songs.push_back(entry.path());
  std::vector<std::string> midis;
  for (const fs::path& song : songs) {
    const std::string stem = song.stem().string();
    for (const char* option : {"-s", "-f"}) {
      const std::string mid = made / (stem + option + ".mid");
      ASSERT_EQ(testing::run(FMQUILL_BIN, {option, song.string(), mid}).status, 0);
    }
    midis.push_back("歌/" + stem + ".mid");
    add(midis.back(), testing::read_file(made / (stem + "-s.mid")));
    add("歌/" + stem + ".sf2", testing::read_file(made / (stem + "-s.sf2")));
    midis.push_back("歌/" + stem + "-通用.MIDI");
    add(midis.back(), testing::read_file(made / (stem + "-f.mid")));
  }
  add_folder("輸出");
  for (const std::string& midi : midis) {
    const std::string stem = fs::path(midi).stem().string();
    expect_same_run({"-v", midi, "輸出/" + stem + ".RIX"});
    expect_same_run({midi});  // beside it, as 歌/NAME.RIX
  }
  // The second time the song beside it is there: refused, not replaced.
  expect_same_run({"-v", midis.front()});

  // An archive's entry replaced, in a copy beside it and one named.
  const std::vector<std::uint8_t> archive = testing::mkf_archive(
      {testing::single_note_song().bytes(), testing::two_patches_song().bytes()});
  add("遊戲/音樂.MKF", std::string(archive.begin(), archive.end()));
  expect_same_run({"-v", midis.front(), "遊戲/音樂.MKF#1"});
  expect_same_run({midis.back(), "遊戲/音樂.MKF#0", "輸出/新.MKF"});
  expect_same_run({midis.back(), "遊戲/音樂.MKF#7"});
  expect_same_run({midis.back(), "遊戲/音樂.MKF#0", "遊戲/音樂.MKF"});

  // The patches from the bank beside the file, on Windows too.
  const RunResult own = on_windows({"-v", midis.front(), "輸出/again.RIX"});
  EXPECT_EQ(own.out.rfind("  [OK]  ", 0), 0u) << own.out;
  EXPECT_NE(own.err.find("取自檔案旁的音色庫"), std::string::npos) << own.err;
  fs::remove(windows_dir / "輸出/again.RIX");

  // Drums whose hi-hat comes before any tom, on freedoom's voices: the
  // tom struck silent first, in -v's line of its own, on Windows too.
  add("鼓/踩鈸.mid", [] {
    const testing::Bytes b =
        testing::smf_file(0, 96, {"00 99 2A 64 30 89 2A 00 30 99 26 64 30 89 26 00 00 FF 2F 00"});
    return std::string(b.begin(), b.end());
  }());
  expect_same_run({"-v", "鼓/踩鈸.mid"});
  const RunResult drums = on_windows({"-v", "鼓/踩鈸.mid", "輸出/鼓.RIX"});
  EXPECT_NE(drums.err.find("  先無聲敲了一下通鼓，"), std::string::npos) << drums.err;
  fs::remove(windows_dir / "輸出/鼓.RIX");

  // MIDI files that are none, each fault whose line holds a number among
  // them (the C library formats it), and outputs that cannot be written.
  using testing::smf_file;
  std::string far_away;  // deltas of 2^28 - 1 ticks past the reader's limit
  for (int i = 0; i < 2100; ++i)
    far_away += i == 0 ? "FF FF FF 7F 90 3C 40 " : "FF FF FF 7F 3C 40 ";
  const struct {
    const char* name;
    testing::Bytes bytes;
  } hostile[] = {
      {"壞/empty.mid", {}},
      {"壞/wrong-magic.mid", testing::hex_bytes("52 49 46 46 00 00 00 06 00 00 00 01 00 60")},
      {"壞/past-the-end.midi", testing::hex_bytes("4D 54 68 64 00 00 00 06 00 00 00 01 00 60 "
                                                  "4D 54 72 6B 00 01 00 00 00 90")},
      {"壞/truncated.mid", testing::hex_bytes("4D 54 68 64 00 00")},
      {"壞/short-header.mid", testing::hex_bytes("4D 54 68 64 00 00 00 04 00 00 00 01")},
      {"壞/format-2.mid", smf_file(2, 96, {"00 FF 2F 00"})},
      {"壞/format-3.mid", smf_file(3, 96, {"00 FF 2F 00"})},
      {"壞/no-tracks.mid", testing::smf_header(0, 0, 96)},
      {"壞/division-0.mid", smf_file(0, 0, {"00 FF 2F 00"})},
      {"壞/no-status.mid", smf_file(0, 96, {"00 3C 40 00 FF 2F 00"})},
      {"壞/bad-status.mid", smf_file(0, 96, {"00 F4 00 FF 2F 00"})},
      {"壞/bad-data.mid", smf_file(0, 96, {"00 90 BC 40"})},
      {"壞/long-meta.mid", smf_file(0, 96, {"00 FF 01 8F FF FF 7F 41"})},
      {"壞/far-away.mid", smf_file(0, 96, {far_away})},
      {"壞/smpte.mid", smf_file(0, 0xE728, {"00 FF 2F 00"})},
      {"壞/long-delta.mid", smf_file(0, 96, {"81 81 81 81 01 90 3C 40"})},
      {"壞/quiet.mid", smf_file(0, 96, {"00 FF 51 03 07 A1 20 60 FF 2F 00"})},
      {"壞/held.mid", smf_file(0, 96, {"00 90 3C 40 60 90 40 40"})},
  };
  for (const auto& h : hostile) {
    add(h.name, std::string(h.bytes.begin(), h.bytes.end()));
    expect_same_run({"-v", h.name});
  }
  add_folder("folder.mid");
  const std::vector<std::vector<std::string>> failing = {
      {"-v", "folder.mid"},
      {"-v", "沒有.mid"},
      {"-v", midis.front(), "沒有這裡/x.RIX"},
  };
  for (const auto& args : failing) expect_same_run(args);
  expect_same_files();
  EXPECT_TRUE(testing::exists(windows_dir / "輸出/新.MKF"));
  EXPECT_TRUE(testing::exists(windows_dir / "遊戲/音樂-001.MKF"));
}

// Text the terminal shows, with wine's console control sequences (cursor
// shown and hidden: ESC [ ... letter; a title: ESC ] ... BEL) and the
// carriage returns taken out.
std::string shown_text(const std::string& screen) {
  std::string text;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    const char c = screen[i];
    if (c == '\x1B' && i + 1 < screen.size() && screen[i + 1] == '[') {
      i += 2;
      while (i < screen.size() && !std::isalpha(static_cast<unsigned char>(screen[i]))) ++i;
    } else if (c == '\x1B' && i + 1 < screen.size() && screen[i + 1] == ']') {
      while (i < screen.size() && screen[i] != '\x07') ++i;
    } else if (c != '\r') {
      text += c;
    }
  }
  return text;
}

// Runs program with argv (argv[0] the name it is started under) in
// folder cwd on a terminal of its own; returns what the terminal got.
std::string on_a_terminal(const std::string& program, const std::vector<std::string>& argv,
                          const std::string& cwd) {
  int terminal = -1;
  // Wide enough that no line wraps.
  winsize size{};
  size.ws_row = 50;
  size.ws_col = 400;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execvp(program.c_str(), args.data());
    _exit(127);
  }
  std::string screen;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program and everything it started closed the terminal
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  return screen;
}

TEST_F(Twins, TheConsoleShowsTheChineseLines) {
  // On a terminal, wine gives the program a console, as Windows does in a
  // console window: the program writes it characters, not bytes, and
  // wine shows them in UTF-8. Bytes in a console code page would show
  // here as other characters.
  add("樂曲/大富翁.RIX", testing::single_note_song());
  add("樂曲/壞.RIX", "\xAA");
  const struct {
    std::vector<std::string> args;
    const char* seen;  // a line the terminal must show
  } cases[] = {
      {{"-h"}, "用法："},
      {{"-v", "樂曲"}, "批次完成：成功 1，空樂曲 0，失敗 1  → 輸出到 樂曲-mid/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> native = {windows_argv0()};
    native.insert(native.end(), c.args.begin(), c.args.end());
    std::vector<std::string> wine = {"wine", windows_exe()};
    wine.insert(wine.end(), c.args.begin(), c.args.end());
    const std::string expected = shown_text(on_a_terminal(FMQUILL_BIN, native, linux_dir.path()));
    ASSERT_NE(expected.find(c.seen), std::string::npos) << expected;
    EXPECT_EQ(shown_text(on_a_terminal("wine", wine, windows_dir.path())), expected);
  }
}

}  // namespace
}  // namespace fmquill
