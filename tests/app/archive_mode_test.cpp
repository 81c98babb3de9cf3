// Archive mode, through the real binary on composed archives: every entry
// converts to the very files its song converts to alone, named by its
// number, with folder mode's lines and statuses; a broken archive or
// entry gets its line and spoils none of the others.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::exists;
using testing::mkf_archive;
using testing::mkf_bytes;
using testing::read_file;
using testing::RixSong;
using testing::RunResult;
using testing::summary;
using Bytes = std::vector<std::uint8_t>;

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The names of the files in folder dir.
std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& e : std::filesystem::directory_iterator(dir, ignored)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

// Replaces every occurrence of from in s with to.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// The name of entry n's files without their suffix: "MUS-007".
std::string stem_of(std::size_t n) {
  char stem[48];
  std::snprintf(stem, sizeof stem, "MUS-%03zu", n);
  return stem;
}

class ArchiveMode : public ::testing::Test {
 protected:
  RunResult fmquill(const std::vector<std::string>& args) {
    return testing::run_fmquill(args, dir.path());
  }
  void save(const std::string& name, const Bytes& bytes) {
    testing::write_file(dir / name, text(bytes));
  }

  testing::TempDir dir;
};

// The songs of the archive below, by entry number; empty ones are empty
// entries. The real songs join them where they are shared beside the
// project.
std::vector<Bytes> archive_songs() {
  std::vector<Bytes> songs = {
      testing::single_note_song().bytes(),
      {},                                        // an empty entry in the middle
      testing::drums_and_a_bend_song().bytes(),  // rhythm mode: the drums' noise in the bank
      testing::restrikes_song().bytes(),
      {},
      {},
      RixSong().wait(5).end().bytes(),  // no notes
      testing::two_patches_song().bytes(),
      Bytes{'n', 'o', ' ', 's', 'o', 'n', 'g'},  // fails to load
  };
  const std::string data = testing::testdata_dir();
  if (!data.empty()) {
    songs.push_back(testing::file_bytes(data + "/RI051.RIX").bytes);
    songs.push_back({});
    songs.push_back(testing::file_bytes(data + "/03B.RIX").bytes);
  }
  return songs;  // mkf_archive closes the index with the file's end: one more empty entry
}

TEST_F(ArchiveMode, EveryEntryIsTheSongConvertedAlone) {
  const std::vector<Bytes> songs = archive_songs();
  save("MUS.MKF", mkf_archive(songs));
  // The reference: each song in a file of its own, named as its entry's
  // MIDI file will be, converted in folder mode and, for the files, one
  // at a time.
  ASSERT_EQ(mkdir((dir / "alone").c_str(), 0755), 0);
  for (std::size_t n = 0; n < songs.size(); ++n) {
    if (songs[n].empty()) continue;
    save("alone/" + stem_of(n) + ".RIX", songs[n]);
  }
  for (const char* mode : {"", "-f", "-s"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args = {"-v", "MUS.MKF"};
    std::vector<std::string> folder_args = {"-v", "alone", "alone-mid"};
    if (*mode != '\0') {
      args.push_back(mode);
      folder_args.push_back(mode);
    }
    std::filesystem::remove_all(dir / "MUS-mid");
    std::filesystem::remove_all(dir / "alone-mid");
    const RunResult r = fmquill(args);
    const RunResult folder = fmquill(folder_args);

    // Folder mode's lines, each file named as its entry, and its
    // diagnostics and status.
    std::string expected = folder.out;
    for (std::size_t n = 0; n < songs.size(); ++n) {
      expected =
          replaced(expected, "alone/" + stem_of(n) + ".RIX", "MUS.MKF #" + std::to_string(n));
    }
    expected = replaced(expected, "alone-mid", "MUS-mid");
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, folder.err);
    EXPECT_EQ(r.status, 1);  // the entry that is no song
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(r.out.find("  [OK]  MUS.MKF #2  ->  MUS-mid/MUS-002.mid"), std::string::npos);
    EXPECT_NE(r.out.find("  [空]  MUS.MKF #6  (抓到"), std::string::npos);
    EXPECT_NE(r.out.find("  [失敗 rc=2]  MUS.MKF #8\n"), std::string::npos);
    EXPECT_EQ(r.out.find("#1 "), std::string::npos) << "an empty entry has no line";

    // The same files, byte for byte, as each song converted on its own.
    const std::set<std::string> made = files_in(dir / "MUS-mid");
    EXPECT_EQ(made, files_in(dir / "alone-mid"));
    const std::size_t songs_with_notes = songs.size() == 12 ? 6 : 4;
    EXPECT_EQ(made.size(), songs_with_notes * (std::string(mode) == "-s" ? 2 : 1));
    for (std::size_t n = 0; n < songs.size(); ++n) {
      if (songs[n].empty()) continue;
      const std::string stem = stem_of(n);
      SCOPED_TRACE(stem);
      std::vector<std::string> one = {"alone/" + stem + ".RIX", "one.mid"};
      if (*mode != '\0') one.push_back(mode);
      std::filesystem::remove(dir / "one.mid");
      std::filesystem::remove(dir / "one.sf2");
      const RunResult single = fmquill(one);
      EXPECT_EQ(exists(dir / ("MUS-mid/" + stem + ".mid")), exists(dir / "one.mid"));
      if (!exists(dir / "one.mid")) continue;
      if (*mode == '\0') {
        EXPECT_EQ(read_file(dir / ("MUS-mid/" + stem + ".mid")), read_file(dir / "one.mid"));
      } else {
        // The full file names where it comes from, the entry or the file.
        EXPECT_EQ(replaced(testing::midicsv(dir / ("MUS-mid/" + stem + ".mid")),
                           "MUS.MKF #" + std::to_string(n), stem + ".RIX"),
                  testing::midicsv(dir / "one.mid"));
      }
      if (std::string(mode) == "-s") {
        EXPECT_EQ(read_file(dir / ("MUS-mid/" + stem + ".sf2")), read_file(dir / "one.sf2"));
      }
    }
  }
  // And the file is a MIDI file as an independent reader sees it.
  EXPECT_NE(testing::midicsv(dir / "MUS-mid/MUS-000.mid").find("Note_on_c, 0, 60,"),
            std::string::npos);
}

TEST_F(ArchiveMode, EntriesSharingTheirPatchesAreEachTheSongConvertedAlone) {
  // A run renders and weighs a patch's timbre, and renders a patch's or a
  // drum's samples, once for every song that asks the chip for the same:
  // songs that share every patch and drum sound, in an archive and a
  // folder, each MIDI file and bank byte for byte the song's converted
  // alone, in both modes that measure the patches.
  std::vector<Bytes> songs = {
      testing::drums_and_a_bend_song().bytes(), testing::two_patches_song().bytes(),
      testing::drums_and_a_bend_song().bytes(), testing::two_patches_song().bytes()};
  const std::string data = testing::testdata_dir();
  if (!data.empty()) {
    for (const char* song : {"/RI051.RIX", "/03B.RIX", "/RI051.RIX", "/RI051.RIX"}) {
      songs.push_back(testing::file_bytes(data + song).bytes);
    }
  }
  save("MUS.MKF", mkf_archive(songs));
  ASSERT_EQ(mkdir((dir / "alone").c_str(), 0755), 0);
  for (std::size_t n = 0; n < songs.size(); ++n) save("alone/" + stem_of(n) + ".RIX", songs[n]);
  for (const std::string option : {"-f", "-s"}) {
    SCOPED_TRACE(option);
    std::filesystem::remove_all(dir / "MUS-mid");
    std::filesystem::remove_all(dir / "alone-mid");
    ASSERT_EQ(fmquill({option, "MUS.MKF"}).status, 0);
    ASSERT_EQ(fmquill({option, "alone", "alone-mid"}).status, 0);
    for (std::size_t n = 0; n < songs.size(); ++n) {
      const std::string stem = stem_of(n);
      SCOPED_TRACE(stem);
      std::filesystem::remove(dir / "one.mid");
      std::filesystem::remove(dir / "one.sf2");
      ASSERT_EQ(fmquill({option, "alone/" + stem + ".RIX", "one.mid"}).status, 0);
      // The full file names where it comes from, the entry or the file.
      EXPECT_EQ(testing::music_of(dir / ("MUS-mid/" + stem + ".mid")),
                testing::music_of(dir / "one.mid"));
      EXPECT_TRUE(read_file(dir / ("alone-mid/" + stem + ".mid")) == read_file(dir / "one.mid"));
      if (option == "-f") continue;
      const std::string alone = read_file(dir / "one.sf2");
      ASSERT_FALSE(alone.empty());
      EXPECT_TRUE(read_file(dir / ("MUS-mid/" + stem + ".sf2")) == alone);
      EXPECT_TRUE(read_file(dir / ("alone-mid/" + stem + ".sf2")) == alone);
    }
  }
}

TEST_F(ArchiveMode, NamesComeFromTheArchiveAndTheEntryNumbers) {
  ASSERT_EQ(mkdir((dir / "game").c_str(), 0755), 0);
  const Bytes song = testing::single_note_song().bytes();
  // 1,001 entries, all but three empty: the numbers are the index's.
  std::vector<Bytes> songs(1001);
  songs[7] = songs[999] = songs[1000] = song;
  save("game/mus.Mkf", mkf_archive(songs));
  const std::string ok = "   (1 音符)\n";
  RunResult r = fmquill({"game/mus.Mkf"});
  EXPECT_EQ(r.out, "  [OK]  game/mus.Mkf #7  ->  game/mus-mid/mus-007.mid" + ok +
                       "  [OK]  game/mus.Mkf #999  ->  game/mus-mid/mus-999.mid" + ok +
                       "  [OK]  game/mus.Mkf #1000  ->  game/mus-mid/mus-1000.mid" + ok +
                       summary(3, 0, 0, "game/mus-mid"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(files_in(dir / "game/mus-mid"),
            (std::set<std::string>{"mus-007.mid", "mus-999.mid", "mus-1000.mid"}));
  EXPECT_EQ(read_file(dir / "game/mus-mid/mus-999.mid"), testing::one_note_midi());

  // An output folder given is taken as it stands, the files named after
  // the archive still; a separator after the archive's name goes.
  r = fmquill({"-s", "game/mus.Mkf/", "out/"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            "  [OK]  game/mus.Mkf #7  ->  out//mus-007.mid + out//mus-007.sf2   (1 音符)\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(files_in(dir / "out").size(), 6u);

  // An archive of nothing but empty entries is no failure, as an empty
  // folder is not.
  save("none.MKF", mkf_archive({{}, {}, {}}));
  r = fmquill({"none.MKF"});
  EXPECT_EQ(r.out, summary(0, 0, 0, "none-mid"));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "none-mid"));
}

TEST_F(ArchiveMode, AnArchiveThatNamesNoEntriesGetsOneLine) {
  const Bytes song = testing::single_note_song().bytes();
  Bytes claims_millions = mkf_bytes({40'000'000, 12}, song);
  const std::string millions_size = std::to_string(claims_millions.size());
  const struct {
    const char* what;
    Bytes archive;
    std::string line;
  } cases[] = {
      {"an empty file", {}, "[!] MKF 檔是空的：BAD.MKF\n"},
      {"shorter than an offset",
       {4, 0, 0},
       "[!] MKF 檔太短，放不下索引：BAD.MKF（只有 3 位元組）\n"},
      {"an index of no bytes", mkf_bytes({0}, song),
       "[!] MKF 檔的索引長度不對：BAD.MKF（0 位元組，應是 4 的倍數且不小於 4）\n"},
      {"an index not of whole offsets", mkf_bytes({10, 10}, song),
       "[!] MKF 檔的索引長度不對：BAD.MKF（10 位元組，應是 4 的倍數且不小於 4）\n"},
      {"an index claiming millions of entries", claims_millions,
       "[!] MKF 檔的索引超出檔尾：BAD.MKF（索引 40000000 位元組，檔案只有 " + millions_size +
           " 位元組）\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    save("BAD.MKF", c.archive);
    const RunResult r = fmquill({"-v", "BAD.MKF"});
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 4);
    EXPECT_FALSE(exists(dir / "BAD-mid")) << "nothing to put there";
  }
  // Nothing to read at all: missing, a folder, a FIFO.
  ASSERT_EQ(mkdir((dir / "FOLDER.MKF").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir / "FIFO.mkf").c_str(), 0644), 0);
  for (const std::string name : {"MISSING.MKF", "FOLDER.MKF", "FIFO.mkf"}) {
    SCOPED_TRACE(name);
    const RunResult r = fmquill({name, "out"});
    EXPECT_EQ(r.out, "[!] 讀不到 MKF 檔：" + name + "\n");
    EXPECT_EQ(r.status, 4);
    EXPECT_FALSE(exists(dir / "out"));
  }
}

TEST_F(ArchiveMode, ABrokenEntryGetsItsLineAndTheOthersStillConvert) {
  const Bytes a = testing::single_note_song().bytes();
  const Bytes b = RixSong().instrument(0, 0).on(0, 72).wait(10).end().bytes();
  const auto sa = static_cast<std::uint32_t>(a.size());
  const auto sb = static_cast<std::uint32_t>(b.size());
  Bytes ab = a;
  ab.insert(ab.end(), b.begin(), b.end());
  const Bytes garbage = {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g'};
  Bytes garbage_b = garbage;
  garbage_b.insert(garbage_b.end(), b.begin(), b.end());
  const std::string a_ok = "  [OK]  BAD.MKF #0  ->  BAD-mid/BAD-000.mid   (1 音符)\n";
  const struct {
    const char* what;
    Bytes archive;
    std::string lines;
    std::map<std::string, int> files;  // each the one-note file of this note
  } cases[] = {
      {"an offset past the end: the entry before it ends there too",
       mkf_bytes({16, 16 + sa, 9999, 16 + sa + sb}, ab),
       a_ok + "  [失敗 rc=2]  BAD.MKF #1  (終點 9999 超出檔尾 " + std::to_string(16 + sa + sb) +
           ")\n  [失敗 rc=2]  BAD.MKF #2  (起點 9999 超出檔尾 " + std::to_string(16 + sa + sb) +
           ")\n" + summary(1, 0, 2, "BAD-mid"),
       {{"BAD-000.mid", 60}}},
      {"offsets going backwards",
       mkf_bytes({16, 16 + sa + sb, 16 + sa, 16 + sa + sb}, ab),
       a_ok + "  [失敗 rc=2]  BAD.MKF #1  (終點 " + std::to_string(16 + sa) + " 在起點 " +
           std::to_string(16 + sa + sb) + " 之前)\n" +
           "  [OK]  BAD.MKF #2  ->  BAD-mid/BAD-002.mid   (1 音符)\n" + summary(2, 0, 1, "BAD-mid"),
       {{"BAD-000.mid", 60}, {"BAD-002.mid", 72}}},
      {"an entry pointing into the index",
       mkf_bytes({16, 4, 16 + sa, 16 + sa + sb}, ab),
       "  [失敗 rc=2]  BAD.MKF #0  (終點 4 在起點 16 之前)\n"
       "  [失敗 rc=2]  BAD.MKF #1  (起點 4 落在索引裡，索引有 16 位元組)\n"
       "  [OK]  BAD.MKF #2  ->  BAD-mid/BAD-002.mid   (1 音符)\n" +
           summary(1, 0, 2, "BAD-mid"),
       {{"BAD-002.mid", 72}}},
      {"a first entry that is no song, which the player's own archive mode refuses whole",
       mkf_archive({garbage, b}),
       "  [失敗 rc=2]  BAD.MKF #0\n  [OK]  BAD.MKF #1  ->  BAD-mid/BAD-001.mid   (1 音符)\n" +
           summary(1, 0, 1, "BAD-mid"),
       {{"BAD-001.mid", 72}}},
      {"an index without the file's end: the last entry runs to it",
       mkf_bytes({8, 8 + static_cast<std::uint32_t>(garbage.size())}, garbage_b),
       "  [失敗 rc=2]  BAD.MKF #0\n  [OK]  BAD.MKF #1  ->  BAD-mid/BAD-001.mid   (1 音符)\n" +
           summary(1, 0, 1, "BAD-mid"),
       {{"BAD-001.mid", 72}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir / "BAD-mid");
    save("BAD.MKF", c.archive);
    const RunResult r = fmquill({"BAD.MKF"});
    EXPECT_EQ(r.out, c.lines);
    EXPECT_EQ(r.status, 1);
    std::set<std::string> names;
    for (const auto& [name, note] : c.files) {
      names.insert(name);
      EXPECT_EQ(read_file(dir / ("BAD-mid/" + name)), testing::one_note_midi(note)) << name;
    }
    EXPECT_EQ(files_in(dir / "BAD-mid"), names);
  }
  // With -v, a broken entry's diagnostic is a load's.
  save("BAD.MKF", mkf_bytes({16, 16 + sa, 9999, 16 + sa + sb}, ab));
  EXPECT_EQ(fmquill({"BAD.MKF", "-v"}).err, "  ticks=15\n  [!] 載入失敗\n  [!] 載入失敗\n");
}

TEST_F(ArchiveMode, AnOutputFolderThatCannotBeMadeFailsEachSong) {
  save("MUS.MKF", mkf_archive({testing::single_note_song().bytes(), {}, Bytes{1, 2, 3}}));
  const RunResult r = fmquill({"-v", "MUS.MKF", "no/such/place"});
  EXPECT_EQ(r.out, "  [失敗 rc=4]  MUS.MKF #0\n  [失敗 rc=2]  MUS.MKF #2\n" +
                       summary(0, 0, 2, "no/such/place"));
  EXPECT_EQ(r.err, "  [!] 打不開輸出檔\n  [!] 載入失敗\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(ArchiveMode, AnIndexOfAMillionEntriesIsReadInStride) {
  // Four megabytes of index, every entry the empty end: nothing to
  // convert, one summary, and no line for each of them.
  std::vector<std::uint32_t> offsets(1'000'000, 4'000'000);
  save("BIG.MKF", mkf_bytes(offsets));
  const RunResult r = fmquill({"BIG.MKF"});
  EXPECT_EQ(r.out, summary(0, 0, 0, "BIG-mid"));
  EXPECT_EQ(r.status, 0);
}

TEST_F(ArchiveMode, FolderModeLeavesArchivesAlone) {
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  save("in/a.RIX", testing::single_note_song().bytes());
  save("in/MUS.MKF", mkf_archive({testing::single_note_song().bytes()}));
  const RunResult r = fmquill({"in"});
  EXPECT_EQ(r.out, "  [OK]  in/a.RIX  ->  in-mid/a.mid   (1 音符)\n" + summary(1, 0, 0, "in-mid"));
  EXPECT_EQ(files_in(dir / "in-mid"), std::set<std::string>{"a.mid"});
  // A name that is only the suffix, or a near miss of it, is a folder's.
  for (const std::string name : {".MKF", ".mkf", "MKF", "a.MKG", "a.MK"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fmquill({name}).out, "[!] 資料夾不存在：" + name + "\n");
  }
}

}  // namespace
}  // namespace fmquill
