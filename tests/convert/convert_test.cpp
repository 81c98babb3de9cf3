// The core's front door: a song's bytes in memory give the very files the
// binary writes from the same song on disk, and each result its line.
#include "convert/convert.h"

#include <gtest/gtest.h>

#include "convert/names.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::RixSong;

TEST(ConvertSong, FromMemoryTheFilesTheBinaryWritesFromDisk) {
  const struct {
    const char* name;
    RixSong song;
  } songs[] = {{"one note", testing::single_note_song()},
               {"drums and a bend", testing::drums_and_a_bend_song()}};
  const struct {
    Mode mode;
    const char* option;
  } modes[] = {{Mode::kPlain, "-v"}, {Mode::kFull, "-f"}, {Mode::kBank, "-s"}};
  for (const auto& s : songs) {
    for (const auto& m : modes) {
      SCOPED_TRACE(::testing::Message() << s.name << " " << m.option);
      testing::TempDir dir;
      ASSERT_TRUE(s.song.save(dir / "x.RIX"));
      ASSERT_EQ(testing::run_fmquill({m.option, "x.RIX"}, dir.path()).status, 0);
      const std::vector<std::uint8_t> bytes = s.song.bytes();
      ConvertOptions titled;  // as the binary names the song's file
      titled.title = song_title("x.RIX");
      const Converted c = convert_song(song_bytes(bytes), m.mode, Roll::kNone, titled);
      EXPECT_EQ(c.result.rc, kConverted);
      const std::string midi(c.midi.begin(), c.midi.end());
      const std::string bank(c.bank.begin(), c.bank.end());
      EXPECT_TRUE(midi == testing::read_file(dir / "x.mid"));
      EXPECT_TRUE(bank == (m.mode == Mode::kBank ? testing::read_file(dir / "x.sf2") : ""));
    }
  }
}

TEST(ConvertSong, EachResultWithItsCountsAndDiagnostic) {
  const std::string not_a_song = "not a song";
  const std::vector<std::uint8_t> text(not_a_song.begin(), not_a_song.end());
  const std::vector<std::uint8_t> silent = RixSong().wait(3).end().bytes();
  const std::vector<std::uint8_t> one = testing::single_note_song().bytes();
  const struct {
    const char* name;
    const std::vector<std::uint8_t>& song;
    Mode mode;
    int rc, notes;
    unsigned ticks;
    const char* diagnostic;
  } cases[] = {
      {"nothing", {}, Mode::kPlain, kLoadFailed, 0, 0, "  [!] 載入失敗\n"},
      {"text", text, Mode::kBank, kLoadFailed, 0, 0, "  [!] 載入失敗\n"},
      {"no notes", silent, Mode::kPlain, kNoNotes, 0, 3, ""},
      {"no notes, full", silent, Mode::kFull, kNoNotes, 0, 3, ""},
      {"one note", one, Mode::kPlain, kConverted, 1, 15, "  ticks=15\n"},
      // Its patch is silent (attack rate 0), so it keeps the median rule's
      // program, which verbose output names with the patch, after the beat.
      {"one note with its bank", one, Mode::kBank, kConverted, 1, 15,
       "  ticks=15\n  beat: no steady beat, the notes keep their ticks\n"
       "  patch 0: 31 Guitar harmonics (median note 60)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted got = convert_song(song_bytes(c.song), c.mode);
    EXPECT_EQ(got.result.rc, c.rc);
    EXPECT_EQ(got.result.notes, c.notes);
    EXPECT_EQ(got.result.ticks, c.ticks);
    EXPECT_EQ(got.result.diagnostic(), c.diagnostic);
    EXPECT_EQ(got.midi.empty(), c.rc != kConverted);
  }
  EXPECT_EQ((Result{kNoPlayer, 0, 0, {}, {}}).diagnostic(), "  [!] factory 回傳空\n");
  EXPECT_EQ((Result{kOutputFailed, 4, 9, {}, {}}).diagnostic(), "  [!] 打不開輸出檔\n");
}

}  // namespace
}  // namespace fmquill
