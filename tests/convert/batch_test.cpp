// The batch runner as its callers see it: what the sink is handed, in
// which order and with which song, the status, and an archive kept in
// memory as the page keeps it, which the program run as a user runs it
// never shows.
#include "convert/batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "convert/lines.h"
#include "convert/names.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::RixSong;
using Bytes = std::vector<std::uint8_t>;

// What a sink was handed: every line, and for each the song it came with
// (its conversion moved out, as the page's sink does), or none.
struct Handed {
  std::vector<std::string> lines;
  std::vector<bool> with_song;
  std::vector<BatchSong> songs;

  BatchSink sink() {
    return [this](const std::string& line, BatchSong* song) {
      lines.push_back(line);
      with_song.push_back(song != nullptr);
      if (song != nullptr) songs.push_back(std::move(*song));
    };
  }
};

const Bytes kGarbage = {'g', 'a', 'r', 'b', 'a', 'g', 'e'};

TEST(Batch, EachLineComesWithItsSongAndTheBatchsOwnLinesWithNone) {
  testing::TempDir dir;
  const struct {
    const char* what;
    std::string input;       // a folder, or an archive's file
    std::vector<bool> song;  // whether each line came with a song
    int status;
  } cases[] = {
      {"a folder: a song, one without notes and one that fails",
       dir / "in",
       {true, true, true, false},
       kBatchFailed},
      {"a folder of songs none of which fails", dir / "fine", {true, true, false}, kBatchOk},
      {"a folder that is not there", dir / "missing", {false}, kBatchNoSongs},
      {"an archive that is not there", dir / "missing.MKF", {false}, kBatchNoSongs},
      {"an archive too short for its index", dir / "short.MKF", {false}, kBatchNoSongs},
  };
  ASSERT_TRUE(mkdir((dir / "in").c_str(), 0755) == 0 && mkdir((dir / "fine").c_str(), 0755) == 0);
  ASSERT_TRUE(testing::single_note_song().save(dir / "in/a.RIX"));
  ASSERT_TRUE(RixSong().wait(5).end().save(dir / "in/b.RIX"));
  testing::write_file(dir / "in/c.RIX", "garbage");
  ASSERT_TRUE(testing::single_note_song().save(dir / "fine/a.RIX"));
  ASSERT_TRUE(RixSong().wait(5).end().save(dir / "fine/b.rix"));
  testing::write_file(dir / "short.MKF", "\x04");

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Handed handed;
    BatchSettings settings;
    settings.out_dir = dir / "out";
    const int status = has_mkf_suffix(c.input)
                           ? convert_archive_file(c.input, settings, handed.sink())
                           : convert_folder(c.input, settings, handed.sink());
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(handed.with_song, c.song);
    // A song's line names it, its result and its file; the summary ends
    // a batch that had songs to convert.
    ASSERT_LE(handed.songs.size(), handed.lines.size());
    for (std::size_t i = 0; i < handed.songs.size(); ++i) {
      const BatchSong& s = handed.songs[i];
      const Result& r = s.converted.result;
      EXPECT_EQ(handed.lines[i], folder_line(s.label, s.midi_path, r.rc, r.notes, Mode::kPlain));
      EXPECT_EQ(testing::exists(s.midi_path), r.rc == kConverted) << s.midi_path;
    }
    if (c.song.size() > 1) {
      EXPECT_EQ(handed.lines.back().rfind("批次完成：", 0), 0u);
    }
    std::filesystem::remove_all(dir / "out");
  }
}

TEST(Batch, AnArchiveKeptInMemoryHoldsWhatTheArchiveWrittenWrites) {
  testing::TempDir dir;
  const Bytes one = testing::single_note_song().bytes();
  const Bytes quiet = RixSong().wait(5).end().bytes();
  Bytes body = one;
  body.insert(body.end(), kGarbage.begin(), kGarbage.end());
  body.insert(body.end(), quiet.begin(), quiet.end());
  // Entries: 0 the song, 1 empty, 2 no song, 3 without notes, 4 ending
  // past the file, 5 starting past it.
  const auto a = static_cast<std::uint32_t>(24 + one.size());
  const auto g = static_cast<std::uint32_t>(a + kGarbage.size());
  const auto q = static_cast<std::uint32_t>(g + quiet.size());
  const Bytes archive = testing::mkf_bytes({24, a, a, g, q, 99999}, body);
  const std::string name = dir / "MUS.MKF";

  for (const Mode mode : {Mode::kPlain, Mode::kBank}) {
    SCOPED_TRACE(mode == Mode::kBank ? "with the bank" : "plainly");
    BatchSettings settings;
    settings.mode = mode;
    settings.output = BatchOutput::kMemory;
    Handed kept;
    EXPECT_EQ(convert_archive(song_bytes(archive), name, settings, kept.sink()), kBatchFailed);
    EXPECT_FALSE(testing::exists(dir / "MUS-mid")) << "nothing written, no folder made";

    settings.output = BatchOutput::kFiles;
    Handed written;
    EXPECT_EQ(convert_archive(song_bytes(archive), name, settings, written.sink()), kBatchFailed);
    EXPECT_EQ(kept.lines, written.lines);
    EXPECT_EQ(kept.with_song, (std::vector<bool>{true, true, true, true, true, false}));

    ASSERT_EQ(kept.songs.size(), 5u);
    const struct {
      std::uint32_t number;
      int rc;
      bool played;
    } expected[] = {{0, kConverted, true},
                    {2, kLoadFailed, true},
                    {3, kNoNotes, true},
                    {4, kLoadFailed, false},
                    {5, kLoadFailed, false}};
    for (std::size_t i = 0; i < kept.songs.size(); ++i) {
      const BatchSong& s = kept.songs[i];
      SCOPED_TRACE(s.label);
      EXPECT_EQ(s.label, entry_label(name, expected[i].number));
      EXPECT_EQ(s.midi_path, dir / "MUS-mid/" + entry_midi_name("MUS", expected[i].number));
      EXPECT_EQ(s.converted.result.rc, expected[i].rc);
      // Where a played entry's song lies: its bytes alone, as the page
      // plays it again for listening.
      if (expected[i].played) {
        ASSERT_LT(s.start, s.end);
        ASSERT_LE(s.end, archive.size());
        const Bytes alone(archive.begin() + static_cast<long>(s.start),
                          archive.begin() + static_cast<long>(s.end));
        ConvertOptions titled;  // as the entry's file names where it comes from
        titled.title = entry_title(name, expected[i].number);
        const Converted c = convert_song(song_bytes(alone), mode, Roll::kNone, titled);
        EXPECT_EQ(c.result.rc, expected[i].rc);
        EXPECT_EQ(c.midi, s.converted.midi);
      } else {
        EXPECT_EQ(s.start, 0u);
        EXPECT_EQ(s.end, 0u);
      }
      // The files' bytes are those written, and the roll comes with them.
      const std::string midi = testing::read_file(s.midi_path);
      EXPECT_EQ(std::string(s.converted.midi.begin(), s.converted.midi.end()), midi);
      const std::string bank = testing::read_file(bank_path_for(s.midi_path));
      EXPECT_EQ(std::string(s.converted.bank.begin(), s.converted.bank.end()), bank);
      EXPECT_EQ(s.converted.roll.empty(), expected[i].rc != kConverted);
    }
    EXPECT_FALSE(kept.songs[0].converted.midi.empty());
    EXPECT_EQ(kept.songs[0].converted.bank.empty(), mode != Mode::kBank);
    std::filesystem::remove_all(dir / "MUS-mid");
  }
}

}  // namespace
}  // namespace fmquill
