// The core's front door: a song's bytes in memory give the very files the
// binary writes from the same song on disk, and each result its line.
#include "convert/convert.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "convert/names.h"
#include "midi/timbre_cache.h"
#include "rix_song.h"
#include "sf2/bank_cache.h"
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

TEST(ConvertSong, APatchLineNamesTheNoteItsTimbreIsMeasuredAtWhereThatIsNotTheMedian) {
  // The player keys no note above 95, but a bend set before a key-on
  // moves the key-on's pitch: note 95 bent up is note 96. A patch that
  // makes no sound has no timbre to measure.
  const struct {
    const char* name;
    bool sounds;
    int bend;
    const char* ends;
  } cases[] = {
      {"a patch at note 95", true, 0x80, " (median note 95)\n"},
      {"a patch bent to note 96", true, 0xFF, " (median note 96, timbre measured at note 95)\n"},
      {"a silent patch bent to note 96", false, 0xFF, " (median note 96)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RixSong s(1);
    if (c.sounds) s.define(0, testing::fm_voice());
    s.instrument(0, 0).bend(0, c.bend).on(0, 95).wait(10).off(0).wait(5);
    const std::vector<std::uint8_t> bytes = s.end().bytes();
    const std::string lines = convert_song(song_bytes(bytes), Mode::kFull).result.diagnostic();
    const std::size_t median = lines.rfind(" (median note ");
    ASSERT_NE(median, std::string::npos) << lines;
    EXPECT_EQ(lines.substr(median), c.ends) << lines;
  }
}

// A rhythm song striking each drum in turn at each tuning: a drum sound
// of every drum and tuning, the bank rendering them in that order.
RixSong struck(const std::vector<int>& tunings) {
  RixSong s(1);
  s.rhythm_mode().define(0, testing::fm_voice());
  for (int c = 0; c <= 10; ++c) s.instrument(c, 0);
  for (const int t : tunings) {
    for (const Drum d : kEveryDrum) s.drum(d, t + d).wait(3);
  }
  return s.wait(2).end();
}

// A tom (whose pitch the snare and hi-hat sound at), a hi-hat heard for
// hihat_ticks, then a snare: the same snare in every such song, its
// noise drawn after as many draws as the hi-hat's sample is long.
RixSong hihat_then_snare(int hihat_ticks) {
  RixSong s(1);
  s.rhythm_mode().define(0, testing::fm_voice());
  for (int c = 0; c <= 10; ++c) s.instrument(c, 0);
  s.drum(kTom, 55).wait(3).drum(kHiHat, 60).wait(hihat_ticks).drum(kSnare, 60).wait(3);
  return s.end();
}

TEST(ConvertSong, ACacheOfTheRunsSamplesLeavesEveryBankAsItWas) {
  // Songs sharing patches and drum sounds, some of those after other
  // drums (whose noise took rand()'s draws before them), converted one
  // after another with one cache, twice over, so that the second time
  // every sample comes from it: each bank and file that of the song
  // converted without a cache, and rand() left where the song alone
  // leaves it. With a budget of one byte the cache starts afresh at
  // every sample.
  std::vector<std::vector<std::uint8_t>> songs = {struck({50}).bytes(),
                                                  struck({50, 57}).bytes(),
                                                  struck({57}).bytes(),
                                                  struck({50, 57}).bytes(),
                                                  testing::two_patches_song().bytes(),
                                                  testing::drums_and_a_bend_song().bytes(),
                                                  testing::two_patches_song().bytes(),
                                                  hihat_then_snare(3).bytes(),
                                                  hihat_then_snare(8).bytes()};
  const std::string data = testing::testdata_dir();
  if (!data.empty()) {
    for (const char* song : {"/RI051.RIX", "/03B.RIX", "/RI051.RIX"}) {
      songs.push_back(testing::file_bytes(data + song).bytes);
    }
  }
  for (const std::size_t budget : {BankCache::kDefaultBudget, std::size_t{1}}) {
    BankCache cache(budget);
    ConvertOptions with_cache;
    with_cache.bank_cache = &cache;
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t n = 0; n < songs.size(); ++n) {
        SCOPED_TRACE(::testing::Message()
                     << "budget " << budget << ", pass " << pass << ", song " << n);
        const Converted alone = convert_song(song_bytes(songs[n]), Mode::kBank);
        const int next_alone = std::rand();
        const Converted cached =
            convert_song(song_bytes(songs[n]), Mode::kBank, Roll::kNone, with_cache);
        const int next_cached = std::rand();
        ASSERT_EQ(cached.result.rc, kConverted);
        EXPECT_TRUE(cached.bank == alone.bank);
        EXPECT_TRUE(cached.midi == alone.midi);
        EXPECT_EQ(next_cached, next_alone);
      }
    }
  }
}

// A plain patch and two that take the chip's tremolo and vibrato, each
// played at the notes given, one after another on channel 0: songs that
// share patches in other orders, after other patches and at other notes.
RixSong oscillating(const std::vector<std::pair<int, int>>& plays) {
  using testing::Instrument;
  RixSong s(3);
  s.define(0, testing::fm_voice(20));
  Instrument wobbling = testing::fm_voice(8);
  wobbling.mod(Instrument::kAm, 1).mod(Instrument::kVibrato, 1).car(Instrument::kVibrato, 1);
  s.define(1, wobbling);
  Instrument trembling = testing::fm_voice(12, 2);
  trembling.mod(Instrument::kAm, 1).mod(Instrument::kFeedback, 5);
  s.define(2, trembling);
  for (const auto& [instrument, note] : plays) {
    s.instrument(0, instrument).on(0, note).wait(6).off(0).wait(2);
  }
  return s.end();
}

TEST(ConvertSong, ACacheOfTheRunsTimbresLeavesEveryFileAsItWas) {
  // Songs sharing patches, those of the chip's oscillator among them
  // after other patches and first, at other notes, converted one after
  // another with one cache, twice over, so that the second time every
  // patch's timbre and distances come from it: each file that of the song
  // converted without a cache. With a budget of one byte the cache starts
  // afresh at every entry.
  std::vector<std::vector<std::uint8_t>> songs = {
      oscillating({{1, 60}}).bytes(),          oscillating({{0, 48}, {1, 60}}).bytes(),
      oscillating({{0, 72}, {1, 60}}).bytes(), oscillating({{2, 50}, {0, 48}, {1, 60}}).bytes(),
      oscillating({{0, 48}, {1, 60}}).bytes(), oscillating({{1, 40}, {2, 50}, {1, 41}}).bytes(),
      testing::two_patches_song().bytes(),     testing::drums_and_a_bend_song().bytes(),
      testing::two_patches_song().bytes()};
  const std::string data = testing::testdata_dir();
  if (!data.empty()) {
    for (const char* song : {"/RI051.RIX", "/03B.RIX", "/RI051.RIX"}) {
      songs.push_back(testing::file_bytes(data + song).bytes);
    }
  }
  for (const std::size_t budget : {TimbreCache::kDefaultBudget, std::size_t{1}}) {
    TimbreCache cache(budget);
    ConvertOptions with_cache;
    with_cache.timbre_cache = &cache;
    for (int pass = 0; pass < 2; ++pass) {
      for (const Mode mode : {Mode::kFull, Mode::kBank}) {
        for (std::size_t n = 0; n < songs.size(); ++n) {
          SCOPED_TRACE(::testing::Message() << "budget " << budget << ", pass " << pass << ", mode "
                                            << static_cast<int>(mode) << ", song " << n);
          const Converted alone = convert_song(song_bytes(songs[n]), mode);
          const Converted cached =
              convert_song(song_bytes(songs[n]), mode, Roll::kNone, with_cache);
          ASSERT_EQ(cached.result.rc, kConverted);
          EXPECT_TRUE(cached.midi == alone.midi);
          EXPECT_TRUE(cached.bank == alone.bank);
          EXPECT_EQ(cached.result.diagnostic(), alone.result.diagnostic());
        }
      }
    }
  }
}

}  // namespace
}  // namespace fmquill
