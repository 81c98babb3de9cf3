// The bank of --sf2: written beside the MIDI file, loaded and played by
// real clients (FluidSynth, TiMidity++) without a warning, and never
// left half-made or without its MIDI file.
#include "sf2/bank.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "midi/kit.h"
#include "readings.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::Instrument;
using testing::RixSong;
using testing::TempDir;

// Two melodic patches taking turns: i = 0 to 3 plays keys 48, 55, 62 and 69 on channels 0, 1, 0,
// 1, so each patch sounds twice. No wait follows off(), so each note starts on the tick that
// releases the one before it.
RixSong two_patches() {
  RixSong s(2);
  s.define(0, testing::fm_voice()).define(1, testing::fm_voice(30, 2, 3));
  for (int i = 0; i < 4; ++i) s.instrument(i % 2, i % 2).on(i % 2, 48 + 7 * i).wait(10).off(i % 2);
  return s.wait(5).end();
}

// Channels 6 to 10 share one instrument, and each of the five drums is struck once, 5 ticks apart.
// No melodic note is played, so the notes heard from this song test the kit alone.
RixSong drum_song() {
  RixSong s(1);
  s.rhythm_mode().define(0, testing::fm_voice());
  for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
  for (int d = 0; d < 5; ++d) s.drum(d).wait(5);
  return s.wait(5).end();
}

TEST(Bank, PlaysWithRealClientsWithoutAWarning) {
  const struct {
    const char* name;
    RixSong song;
  } cases[] = {{"two patches", two_patches()}, {"five drums", drum_song()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(c.song.save(dir / "x.RIX"));
    const auto r = testing::run_fmquill({"--sf2", "x.RIX"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("-> x.mid + x.sf2 ("), std::string::npos) << r.out;
    ASSERT_TRUE(testing::exists(dir / "x.sf2"));

    // Rendering to a file needs no sound device; reverb and chorus are off.
    const auto fluid = testing::run(
        "/usr/bin/fluidsynth",
        {"-ni", "-R", "0", "-C", "0", "-F", dir / "x.wav", dir / "x.sf2", dir / "x.mid"});
    EXPECT_EQ(fluid.status, 0);
    EXPECT_EQ(fluid.err.find("warning"), std::string::npos) << fluid.err;
    EXPECT_EQ(fluid.err.find("error"), std::string::npos) << fluid.err;
    const std::string wav = testing::read_file(dir / "x.wav");
    // 44 bytes are the WAV header, and 44100 more are a quarter of a second of 16-bit stereo at
    // 44.1 kHz. This has to be an ASSERT: substr(44) below throws on a shorter string.
    ASSERT_GT(wav.size(), 44u + 44100u);
    EXPECT_NE(wav.substr(44).find_first_not_of('\0'), std::string::npos)
        << "FluidSynth played silence";

    // The / binds before the +, so the path is joined first and then follows the word soundfont in
    // one configuration line.
    const auto timidity = testing::run(
        "/usr/bin/timidity",
        {"-x", "soundfont " + dir / "x.sf2", "-Ow", "-o", dir / "t.wav", dir / "x.mid"});
    EXPECT_EQ(timidity.status, 0) << timidity.err;
    // Without its first letter the word matches both "Warning" and "warning".
    EXPECT_EQ(timidity.err.find("arning"), std::string::npos) << timidity.err;

    // The file selects every patch through Bank Select and program, and
    // the kit by its program on the percussion channel, and FluidSynth
    // finds a preset there: it lists them as "BBB-PPP name".
    testing::write_file(dir / "list", "inst 1\n");
    const auto listed =
        testing::run("/usr/bin/fluidsynth", {"-ni", "-q", "-f", dir / "list", dir / "x.sf2"});
    std::set<std::pair<int, int>> presets;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
      int bank = 0, program = 0;
      // %d reads the padded numbers as decimal, so "128-000 name" gives {128, 0}. Lines that do
      // not start with two such numbers, like a banner, are passed over.
      if (std::sscanf(line.c_str(), "%d-%d", &bank, &program) == 2) presets.insert({bank, program});
    }
    // Expected of both songs, even the one that plays only drums.
    EXPECT_EQ(presets.count({0, 0}), 1u) << listed.out;
    const testing::Heard h = testing::hear(testing::midicsv(dir / "x.mid"));
    for (const testing::HeardNote& n : h.notes) {
      // Channel 9, counted from 0, is the percussion channel. FluidSynth lists drum kits under
      // bank 128, whatever bank the file selects there.
      const std::pair<int, int> selected =
          n.channel == 9 ? std::pair{128, n.program} : std::pair{n.bank, n.program};
      if (n.channel != 9) {
        // Patch banks start at 1, so a melodic note on bank 0 would miss the song's own patches.
        EXPECT_GE(n.bank, 1);
      } else {
        EXPECT_EQ(n.program, kKitProgram);
      }
      EXPECT_EQ(presets.count(selected), 1u)
          << "no preset " << selected.first << "-" << selected.second << " in\n"
          << listed.out;
    }
  }
}

TEST(Bank, AFailedBankLeavesNeitherFileAndASongWithoutNotesWritesNone) {
  TempDir dir;
  ASSERT_TRUE(two_patches().save(dir / "x.RIX"));
  ASSERT_TRUE(RixSong().wait(3).end().save(dir / "quiet.RIX"));
  testing::RunOptions limited;
  limited.file_size_limit = 4096;  // the MIDI file fits, the bank does not
  // Both streams are compared whole, so the failure is reported once and nothing else is printed.
  // The MIDI file must be gone too, though it fits the limit: the pair is written together or not
  // at all.
  const auto r = testing::run_fmquill({"-s", "-v", "x.RIX"}, dir.path(), limited);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "  [失敗 rc=4]  x.RIX\n");
  EXPECT_EQ(r.err, "  [!] 打不開輸出檔\n");
  EXPECT_FALSE(testing::exists(dir / "x.sf2"));
  EXPECT_FALSE(testing::exists(dir / "x.mid"));

  // Run without the size limit, so that the absent files can only come from the song having no
  // notes.
  const auto quiet = testing::run_fmquill({"-s", "quiet.RIX"}, dir.path());
  EXPECT_EQ(quiet.out, "  [空]  quiet.RIX\n");
  EXPECT_FALSE(testing::exists(dir / "quiet.sf2"));
  EXPECT_FALSE(testing::exists(dir / "quiet.mid"));
}

TEST(Bank, FolderModeWritesOnePairPerSong) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  ASSERT_TRUE(two_patches().save(dir / "in/a.RIX"));
  ASSERT_TRUE(RixSong().wait(3).end().save(dir / "in/quiet.RIX"));
  // The test makes only "in"; the run has to create "out" itself. A song without notes does not
  // spoil the exit status.
  const auto r = testing::run_fmquill({"in", "out", "-s"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  [OK]  in/a.RIX  ->  out/a.mid + out/a.sf2   ("), std::string::npos)
      << r.out;
  EXPECT_TRUE(testing::exists(dir / "out/a.sf2"));
  EXPECT_FALSE(testing::exists(dir / "out/quiet.sf2"));
  EXPECT_FALSE(testing::exists(dir / "out/quiet.mid"));
}

TEST(Bank, AFolderRunGivesEachSongTheFilesItGetsAlone) {
  // The emulator's snare, cymbal and hi-hat take their noise from the C
  // library's rand(), so a kit's samples would depend on how much of it
  // the songs converted before had used up.
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "alone").c_str(), 0755), 0);
  const char* names[] = {"a", "b", "c"};
  for (int n = 0; n < 3; ++n) {
    RixSong s(1);
    s.rhythm_mode().define(0, testing::fm_voice(10 + 8 * n));
    for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
    // Drums 1, 2, 3, 4, 1, 2: the bass drum is left out, and all three noisy drums are struck.
    // Patch, tuning and spacing change with n, so the songs differ in sound and length.
    for (int i = 0; i < 6; ++i) s.drum(1 + i % 4, 48 + 5 * n + i).wait(4 + n);
    ASSERT_TRUE(s.wait(5).end().save(dir / "in/" + names[n] + ".RIX"));
  }
  const auto folder = testing::run_fmquill({"-s", "in", "out"}, dir.path());
  ASSERT_EQ(folder.status, 0) << folder.err;
  // The song converted first would match even if noise carried over from one song to the next; the
  // other two show that it does not.
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string song = dir / "in/" + name + ".RIX";
    const auto alone =
        testing::run_fmquill({"-s", song, dir / "alone/" + name + ".mid"}, dir.path());
    ASSERT_EQ(alone.status, 0) << alone.err;
    for (const char* suffix : {".sf2", ".mid"}) {
      const std::string from_folder = testing::read_file(dir / "out/" + name + suffix);
      // Two files that both read as empty would compare equal, so an empty one stops the test
      // here.
      ASSERT_FALSE(from_folder.empty()) << suffix;
      // Compared inside EXPECT_TRUE so that a mismatch does not print the binary contents.
      EXPECT_TRUE(from_folder == testing::read_file(dir / "alone/" + name + suffix)) << suffix;
    }
  }
}

TEST(Bank, SitsBesideTheMidiFile) {
  // A final ".mid" gives way to ".sf2"; the other names here get it appended. The dot in
  // "a.b/song" belongs to the folder, ".mid" alone is a whole name and not an extension, and
  // "x.sf2" becomes "x.sf2.sf2" so that the bank cannot overwrite a MIDI file of that name.
  const struct {
    const char* midi;
    const char* bank;
  } cases[] = {{"x.mid", "x.sf2"},           {"out/song.mid", "out/song.sf2"},
               {"out/song", "out/song.sf2"}, {"a.b/song", "a.b/song.sf2"},
               {"x.sf2", "x.sf2.sf2"},       {".mid", ".mid.sf2"}};
  for (const auto& c : cases) EXPECT_EQ(bank_path_for(c.midi), c.bank) << c.midi;
}

}  // namespace
}  // namespace fmquill
