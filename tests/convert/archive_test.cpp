// Archives of songs (.MKF): how the index is read and checked, and why
// each entry goes to the player as a song of its own: AdPlug's archive
// mode plays a well-made archive's entries exactly so, but refuses or
// misnumbers the archives it is not made for.
#include "convert/archive.h"

#include <adplug/emuopl.h>
#include <adplug/fprovide.h>
#include <adplug/rix.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::mkf_archive;
using testing::mkf_bytes;
using testing::RixSong;
using Bytes = std::vector<std::uint8_t>;

TEST(ArchiveIndex, AnIndexThatNamesNoEntries) {
  const struct {
    const char* what;
    Bytes archive;
    IndexFault fault;
    std::uint32_t index_bytes;
  } cases[] = {
      {"no bytes", {}, IndexFault::kEmptyFile, 0},
      {"three bytes", {4, 0, 0}, IndexFault::kTooShort, 0},
      {"an index of no bytes", mkf_bytes({0, 0}), IndexFault::kBadSize, 0},
      {"an index of three bytes", mkf_bytes({3}, {0, 0, 0, 0}), IndexFault::kBadSize, 3},
      {"an index of six bytes", mkf_bytes({6, 6}), IndexFault::kBadSize, 6},
      {"an index one byte past the end", mkf_bytes({12, 12}), IndexFault::kPastTheEnd, 12},
      {"millions of entries", mkf_bytes({40'000'000, 8}), IndexFault::kPastTheEnd, 40'000'000},
      {"the largest offset", mkf_bytes({0xFFFFFFFC}), IndexFault::kPastTheEnd, 0xFFFFFFFC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchiveIndex index = read_archive_index(song_bytes(c.archive));
    EXPECT_EQ(index.fault, c.fault);
    EXPECT_EQ(index.index_bytes, c.index_bytes);
    EXPECT_EQ(index.entries, 0u);
    EXPECT_EQ(index.file_bytes, c.archive.size());
  }
  // An index that is the whole file is sound: one entry, the empty end.
  const Bytes only_index = mkf_bytes({4});
  const ArchiveIndex index = read_archive_index(song_bytes(only_index));
  EXPECT_EQ(index.fault, IndexFault::kNone);
  EXPECT_EQ(index.entries, 1u);
  EXPECT_EQ(archive_entry(song_bytes(only_index), index, 0).fault, EntryFault::kEmpty);
}

TEST(ArchiveIndex, EachEntryRunsToTheNextOneAndIsCheckedAgainstTheFile) {
  // Ten offsets, index 40 bytes, then 60 bytes of body: a file of 100.
  const Bytes archive = mkf_bytes({40, 50, 50, 70, 200, 80, 60, 20, 100, 90}, Bytes(60, 0xAB));
  const ArchiveIndex index = read_archive_index(song_bytes(archive));
  ASSERT_EQ(index.fault, IndexFault::kNone);
  ASSERT_EQ(index.entries, 10u);
  const struct {
    EntryFault fault;
    std::uint64_t start, end;
  } expected[] = {
      {EntryFault::kNone, 40, 50},           // 0: a song of ten bytes
      {EntryFault::kEmpty, 50, 50},          // 1: skipped
      {EntryFault::kNone, 50, 70},           // 2: starts where the empty one does
      {EntryFault::kEndPastEnd, 70, 200},    // 3: its end, entry 4, is past the file
      {EntryFault::kStartPastEnd, 200, 80},  // 4
      {EntryFault::kBackwards, 80, 60},      // 5
      {EntryFault::kBackwards, 60, 20},      // 6: its end lies in the index, before it
      {EntryFault::kStartInIndex, 20, 100},  // 7
      {EntryFault::kBackwards, 100, 90},     // 8: starts at the very end, as the last may
      {EntryFault::kNone, 90, 100},          // 9: the last runs to the file's end
  };
  for (std::uint32_t n = 0; n < index.entries; ++n) {
    SCOPED_TRACE(n);
    const ArchiveEntry e = archive_entry(song_bytes(archive), index, n);
    EXPECT_EQ(e.number, n);
    EXPECT_EQ(e.fault, expected[n].fault);
    EXPECT_EQ(e.start, expected[n].start);
    EXPECT_EQ(e.end, expected[n].end);
    if (e.fault == EntryFault::kNone) {
      EXPECT_EQ(e.song.data, archive.data() + e.start);
      EXPECT_EQ(e.song.size, e.end - e.start);
    } else {
      EXPECT_EQ(e.song.data, nullptr);
      EXPECT_EQ(e.song.size, 0u);
    }
  }
}

// A chip that keeps every register write, with a mark after each tick.
class WriteLog : public CEmuopl {
 public:
  WriteLog() : CEmuopl(44100, true, false) {}
  void write(int reg, int val) override {
    writes.emplace_back(reg, val);
    CEmuopl::write(reg, val);
  }
  std::vector<std::pair<int, int>> writes;
};

// The chip's writes of a song played by AdPlug's RIX player from the file
// at path, from its (re)start to its end; subsong >= 0 rewinds to that
// subsong first, as a player of archives does. Empty when it does not load.
std::vector<std::pair<int, int>> played(const std::string& path, int subsong = -1) {
  WriteLog chip;
  const std::unique_ptr<CPlayer> player(CrixPlayer::factory(&chip));
  if (!player->load(path, CProvider_Filesystem())) return {};
  if (subsong >= 0) {
    chip.writes.clear();
    player->rewind(subsong);
  }
  for (int t = 0; t < 100'000 && player->update(); ++t) chip.writes.emplace_back(-1, t);
  return chip.writes;
}

TEST(ArchiveIndex, AdPlugsArchiveModePlaysAWellMadeArchivesEntriesAsTheSongsAlone) {
  testing::TempDir dir;
  const Bytes one = RixSong().instrument(0, 0).on(0, 60).wait(10).off(0).wait(3).end().bytes();
  const Bytes two = testing::drums_and_a_bend_song().bytes();
  const Bytes three = testing::restrikes_song().bytes();
  const Bytes archive = mkf_archive({one, {}, two, {}, {}, three});
  testing::write_file(dir / "MUS.MKF", std::string(archive.begin(), archive.end()));
  // Its subsongs are the entries that are not empty, counted without the
  // empty ones: subsong 1 is entry 2, subsong 2 entry 5, which the games
  // and these file names call 5.
  const std::pair<int, Bytes> subsongs[] = {{0, one}, {1, two}, {2, three}};
  for (const auto& [subsong, song] : subsongs) {
    SCOPED_TRACE(subsong);
    testing::write_file(dir / "alone.RIX", std::string(song.begin(), song.end()));
    const auto alone = played(dir / "alone.RIX");
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(played(dir / "MUS.MKF", subsong), alone);
  }
  // Yet it counts a subsong for every offset of the index, empty entries
  // and the file's closing end too: getsubsongs() means to skip an offset
  // equal to the one before, but its macro, unparenthesized, reads slot
  // i - 1 from byte 4 * i - 1, so the two never compare equal. The
  // subsongs past the songs are the closing end, no bytes, no note.
  WriteLog chip;
  const std::unique_ptr<CPlayer> player(CrixPlayer::factory(&chip));
  ASSERT_TRUE(player->load(dir / "MUS.MKF", CProvider_Filesystem()));
  EXPECT_EQ(player->getsubsongs(), 7u);
  for (int subsong = 3; subsong < 7; ++subsong) {
    SCOPED_TRACE(subsong);
    chip.writes.clear();
    player->rewind(subsong);
    for (int t = 0; t < 100 && player->update(); ++t) {
    }
    for (const auto& [reg, val] : chip.writes) {
      EXPECT_FALSE(reg >= 0xB0 && reg <= 0xB8 && (val & 0x20) != 0) << "a key down";
    }
  }
}

TEST(ArchiveIndex, AdPlugsArchiveModeRefusesAnArchiveWhoseFirstSongIsBroken) {
  // Entry 0 is no RIX song, entry 1 is one: the player's own archive mode
  // loads nothing, while its entry 1 alone plays.
  testing::TempDir dir;
  const Bytes song = testing::single_note_song().bytes();
  const Bytes archive =
      mkf_archive({Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g'}, song});
  testing::write_file(dir / "MUS.MKF", std::string(archive.begin(), archive.end()));
  testing::write_file(dir / "alone.RIX", std::string(song.begin(), song.end()));
  EXPECT_TRUE(played(dir / "MUS.MKF").empty());
  EXPECT_FALSE(played(dir / "alone.RIX").empty());
  const ArchiveIndex index = read_archive_index(song_bytes(archive));
  ASSERT_EQ(index.entries, 3u);
  const ArchiveEntry e = archive_entry(song_bytes(archive), index, 1);
  ASSERT_EQ(e.fault, EntryFault::kNone);
  EXPECT_EQ(Bytes(e.song.data, e.song.data + e.song.size), song);
}

TEST(ReplaceArchiveEntry, TheEntryIsTheNewSongAndEveryOtherOneAsItWas) {
  const Bytes old_song = testing::single_note_song().bytes();
  const Bytes new_song = testing::two_patches_song().bytes();
  const Bytes other = testing::restrikes_song().bytes();
  const Bytes archive = mkf_archive({other, old_song, {}, other, {}, old_song});
  const Bytes original = archive;
  const ArchiveIndex old_index = read_archive_index(song_bytes(archive));
  ASSERT_EQ(old_index.entries, 7u);
  const struct {
    std::uint32_t number;
    Bytes song;
  } cases[] = {
      {1, new_song},     // longer
      {0, Bytes(5, 1)},  // shorter, at the index's end
      {2, new_song},     // into an empty entry
      {5, {}},           // emptied, the last song
      {6, new_song},     // the closing end, which runs to the file's end
      {3, other},        // the same bytes again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const ReplacedArchive r =
        replace_archive_entry(song_bytes(archive), c.number, song_bytes(c.song));
    ASSERT_EQ(r.fault, ReplacedArchive::kNone);
    EXPECT_EQ(archive, original);
    const ArchiveEntry replaced = archive_entry(song_bytes(archive), old_index, c.number);
    EXPECT_EQ(r.bytes.size(), archive.size() - (replaced.end - replaced.start) + c.song.size());
    const ArchiveIndex index = read_archive_index(song_bytes(r.bytes));
    ASSERT_EQ(index.fault, IndexFault::kNone);
    ASSERT_EQ(index.entries, old_index.entries);
    for (std::uint32_t n = 0; n < index.entries; ++n) {
      SCOPED_TRACE(n);
      const ArchiveEntry was = archive_entry(song_bytes(archive), old_index, n);
      const ArchiveEntry now = archive_entry(song_bytes(r.bytes), index, n);
      const Bytes expected =
          n == c.number ? c.song : Bytes(was.song.data, was.song.data + was.song.size);
      EXPECT_EQ(now.fault, expected.empty() ? EntryFault::kEmpty : EntryFault::kNone);
      EXPECT_EQ(Bytes(now.song.data, now.song.data + now.song.size), expected);
    }
  }
}

TEST(ReplaceArchiveEntry, RefusesAnEntryOutsideTheIndexOrAFaultyArchive) {
  const Bytes song = testing::single_note_song().bytes();
  const Bytes good = mkf_archive({song, song});
  const Bytes broken = mkf_bytes({16, 20, 999, 30}, Bytes(20, 0));
  const struct {
    const char* what;
    Bytes archive;
    std::uint32_t number;
    ReplacedArchive::Fault fault;
    IndexFault index_fault;
    EntryFault entry_fault;
  } cases[] = {
      {"no bytes", {}, 0, ReplacedArchive::kBadIndex, IndexFault::kEmptyFile, EntryFault::kNone},
      {"an index past the end", mkf_bytes({400, 8}), 0, ReplacedArchive::kBadIndex,
       IndexFault::kPastTheEnd, EntryFault::kNone},
      {"a number past the index", good, 3, ReplacedArchive::kNoSuchEntry, IndexFault::kNone,
       EntryFault::kNone},
      {"an entry ending past the file", broken, 1, ReplacedArchive::kBadEntry, IndexFault::kNone,
       EntryFault::kEndPastEnd},
      {"an entry starting past the file", broken, 2, ReplacedArchive::kBadEntry, IndexFault::kNone,
       EntryFault::kStartPastEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ReplacedArchive r =
        replace_archive_entry(song_bytes(c.archive), c.number, song_bytes(song));
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_EQ(r.index_fault, c.index_fault);
    EXPECT_EQ(r.entry_fault, c.entry_fault);
    EXPECT_TRUE(r.bytes.empty());
  }
  // An entry whose neighbours are broken can still be replaced; they move
  // with it and stay as broken as they were.
  const ReplacedArchive r = replace_archive_entry(song_bytes(broken), 0, song_bytes(song));
  ASSERT_EQ(r.fault, ReplacedArchive::kNone);
  const ArchiveIndex index = read_archive_index(song_bytes(r.bytes));
  EXPECT_EQ(archive_entry(song_bytes(r.bytes), index, 2).fault, EntryFault::kStartPastEnd);
  // Offsets are 32-bit: one moved past them is refused.
  const Bytes far = mkf_bytes({12, 13, 0xFFFFFFF0}, Bytes(1, 0));
  EXPECT_EQ(replace_archive_entry(song_bytes(far), 0, song_bytes(Bytes(100, 0))).fault,
            ReplacedArchive::kTooLarge);
}

TEST(ReplaceArchiveEntry, TheNewArchiveConvertsToTheNewSongAlone) {
  testing::TempDir dir;
  const Bytes song = testing::drums_and_a_bend_song().bytes();
  const Bytes archive =
      mkf_archive({testing::restrikes_song().bytes(), testing::single_note_song().bytes(),
                   testing::two_patches_song().bytes()});
  const ReplacedArchive r = replace_archive_entry(song_bytes(archive), 1, song_bytes(song));
  ASSERT_EQ(r.fault, ReplacedArchive::kNone);
  testing::write_file(dir / "MUS.MKF", std::string(r.bytes.begin(), r.bytes.end()));
  // The song alone under its entry's name, so that a bank, which names
  // its song, compares byte for byte; a full file by its music.
  ASSERT_EQ(mkdir((dir / "alone").c_str(), 0755), 0);
  testing::write_file(dir / "alone/MUS-001.RIX", std::string(song.begin(), song.end()));
  for (const char* mode : {"", "-f", "-s"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args;
    if (*mode != '\0') args.push_back(mode);
    std::vector<std::string> one = args, all = args;
    one.push_back("alone/MUS-001.RIX");
    all.push_back("MUS.MKF");
    ASSERT_EQ(testing::run_fmquill(one, dir.path()).status, 0);
    ASSERT_EQ(testing::run_fmquill(all, dir.path()).status, 0);
    if (*mode == '\0') {
      EXPECT_EQ(testing::read_file(dir / "MUS-mid/MUS-001.mid"),
                testing::read_file(dir / "alone/MUS-001.mid"));
    } else {
      EXPECT_EQ(testing::music_of(dir / "MUS-mid/MUS-001.mid"),
                testing::music_of(dir / "alone/MUS-001.mid"));
    }
    if (std::string(mode) == "-s") {
      EXPECT_EQ(testing::read_file(dir / "MUS-mid/MUS-001.sf2"),
                testing::read_file(dir / "alone/MUS-001.sf2"));
    }
  }
}

}  // namespace
}  // namespace fmquill
