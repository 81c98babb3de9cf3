// The way back through the real binary: a MIDI file to a RIX song played
// by the real player. A song converted with --sf2 and back gives the chip
// the same notes on the same ticks, the same patches, pitches and levels:
// the new song's own --sf2 pair is the first one's byte for byte (its
// notes, bends, velocities and Expression within the file's steps, its
// bank's samples and carried registers), also after python3-mido re-saves
// the file, and its notes edited keep their times and levels. A General
// MIDI file composed here comes back on freedoom's voices; no file is
// replaced that was not named; every broken file gets its line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "chip/drums.h"
#include "chip/registers.h"
#include "fidelity.h"
#include "readings.h"
#include "rix/gm_voices.h"
#include "rix_song.h"
#include "smf_bytes.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::Instrument;
using testing::RixSong;
using testing::TempDir;

// Volume changes between notes and under a held key.
RixSong volume_song() {
  RixSong s(1);
  s.define(0, testing::fm_voice());
  s.instrument(0, 0).instrument(1, 0);
  for (int i = 0; i < 4; ++i) {
    s.volume(0, 127 - 25 * i).on(0, 60 + i).volume(1, 40 + 20 * i).on(1, 48 + i).wait(6);
    s.volume(0, 90 - 20 * i).wait(4).off(0).off(1).wait(2);
  }
  return s.end();
}

// Drums struck and released inside one tick, which the chip sounds
// from where each envelope stood, beside the same drums held: each a
// sound of its own in the bank, and so struck again; the bass drum tuned
// by bends between its notes, which channel 6 takes in rhythm mode too.
RixSong flashed_drums() {
  RixSong s(2);
  s.rhythm_mode().define(0, testing::fm_voice()).define(1, testing::struck_voice(12, 8, 10, 9, 7));
  s.instrument(0, 0);
  for (int c = 6; c <= 10; ++c) s.instrument(c, 1);
  const Drum pattern[6] = {kBassDrum, kSnare, kHiHat, kTom, kCymbal, kBassDrum};
  for (int i = 0; i < 12; ++i) {
    const Drum d = pattern[i % 6];
    if (i % 4 == 0) s.on(0, 60 + i);
    if (d == kBassDrum) s.bend(kBassDrumChannel, 0x80 + 0x18 * (i % 3) - 0x14);
    s.drum(d, 48 + 2 * i);
    if (i % 2 == 0) s.off(6 + d);  // released in the tick it was struck
    s.wait(4);
    if (i % 2 != 0) s.off(6 + d);
    s.wait(2);
  }
  return s.off(0).wait(5).end();
}

struct Case {
  std::string name;
  std::string song;  // a file's path, or empty for composed
  RixSong composed;
};

std::vector<Case> round_trip_cases() {
  std::vector<Case> cases = {{"two patches", "", testing::two_patches_song()},
                             {"drums and a bend", "", testing::drums_and_a_bend_song()},
                             {"doubled part", "", testing::doubled_part()},
                             {"volume changes", "", volume_song()},
                             {"rhythm-mode drums", "", testing::drums_under_a_melody()},
                             {"drums of a tick", "", flashed_drums()}};
  for (const char* real : {"RI051", "03B"}) {
    const std::string path = std::string(FMQUILL_SOURCE_DIR "/../shared/testdata/") + real + ".RIX";
    if (testing::exists(path)) cases.push_back({real, path, RixSong()});
  }
  return cases;
}

void copy_file(const std::string& from, const std::string& to) {
  testing::write_file(to, testing::read_file(from));
}

// The case's song written at path: the real one copied, or the composed.
bool place_song(const Case& c, const std::string& path) {
  if (c.song.empty()) return c.composed.save(path);
  copy_file(c.song, path);
  return true;
}

// What the chip plays of a full file, whatever channels it plays it on:
// each note's ticks, velocity, program and bank, and its pitch to the
// nearest 10 cents (its melodic notes moved by cents), in order.
std::vector<std::vector<long>> chip_notes(const testing::Heard& heard, double cents) {
  std::vector<std::vector<long>> notes;
  for (const testing::HeardNote& n : heard.notes) {
    const double pitch = n.channel == 9 ? 100.0 * n.note : heard.cents_at(n, n.on) + cents;
    notes.push_back(
        {n.on, n.off, n.channel == 9, std::lround(pitch / 10), n.velocity, n.program, n.bank});
  }
  std::sort(notes.begin(), notes.end());
  return notes;
}

TEST(Back, ARoundTripGivesTheChipTheSameSongAlsoReSavedAndEdited) {
  const std::vector<Case> cases = round_trip_cases();
  EXPECT_GE(cases.size(), 5u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(place_song(c, dir / "x.RIX"));
    ASSERT_EQ(testing::run_fmquill({"-s", "x.RIX"}, dir.path()).status, 0);
    const std::string midi = testing::read_file(dir / "x.mid");
    const std::string bank = testing::read_file(dir / "x.sf2");

    // As written, and as python3-mido re-saves it (its bank beside it).
    const std::string merged = testing::mido_resaved(dir / "x.mid", "merge");
    ASSERT_FALSE(merged.empty());
    copy_file(dir / "x.sf2", dir / "x.mid.merge.sf2");
    for (const std::string& file : {std::string("x.mid"), std::string("x.mid.merge.mid")}) {
      SCOPED_TRACE(file);
      // The song back under its own name, in a folder of its own: the
      // files name the song they were made from.
      std::filesystem::remove_all(dir / "back");
      ASSERT_EQ(mkdir((dir / "back").c_str(), 0755), 0);
      const auto back = testing::run_fmquill({"-v", file, "back/x.RIX"}, dir.path());
      ASSERT_EQ(back.status, 0) << back.out << back.err;
      EXPECT_NE(back.out.find("-> back/x.RIX ("), std::string::npos) << back.out;
      EXPECT_NE(back.err.find("取自檔案旁的音色庫"), std::string::npos) << back.err;
      // The bank's drums carry their own pitches: no tom struck for them.
      EXPECT_EQ(back.err.find("通鼓"), std::string::npos) << back.err;
      ASSERT_EQ(testing::run_fmquill({"-s", "back/x.RIX"}, dir.path()).status, 0);
      if (file == "x.mid") {
        // Each track says its chip channel: the very files again.
        EXPECT_TRUE(testing::read_file(dir / "back/x.mid") == midi) << "the MIDI files differ";
        EXPECT_TRUE(testing::read_file(dir / "back/x.sf2") == bank) << "the banks differ";
      } else {
        // Merged into one track, the file no longer says which chip
        // channel played what: the chip plays the same notes, on the same
        // ticks, patches, pitches and levels, maybe on other channels.
        EXPECT_EQ(chip_notes(testing::hear(testing::midicsv(dir / "back/x.mid")), 0),
                  chip_notes(testing::hear(testing::midicsv(dir / "x.mid")), 0));
      }
    }

    // Its melodic notes two semitones up: the same times and levels.
    const std::string up = testing::mido_resaved(dir / "x.mid", "transpose");
    ASSERT_FALSE(up.empty());
    copy_file(dir / "x.sf2", dir / "x.mid.transpose.sf2");
    ASSERT_EQ(testing::run_fmquill({up, "up.RIX"}, dir.path()).status, 0);
    ASSERT_EQ(testing::run_fmquill({"-f", "up.RIX"}, dir.path()).status, 0);
    ASSERT_EQ(testing::run_fmquill({"-f", "x.RIX", "x-full.mid"}, dir.path()).status, 0);
    const testing::Heard before = testing::hear(testing::midicsv(dir / "x-full.mid"));
    const testing::Heard after = testing::hear(testing::midicsv(dir / "up.mid"));
    // The same ticks and velocities, the melodic notes 200 cents up within
    // the player's tuning (its F-Numbers are not equal-tempered); the
    // programs by timbre may differ where the notes moved.
    const std::vector<std::vector<long>> a = chip_notes(after, 0), b = chip_notes(before, 200);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(std::vector<long>(a[i].begin(), a[i].begin() + 3),
                std::vector<long>(b[i].begin(), b[i].begin() + 3));  // ticks, drum
      EXPECT_NEAR(a[i][3], b[i][3], 1);                              // pitch, 10 cents
      EXPECT_EQ(a[i][4], b[i][4]);                                   // velocity
    }
  }
}

// The same round trips heard: the chip playing the song back against the
// chip playing the song itself, on the fidelity meter's three measures,
// as the pair is written and as python3-mido merges it; transposed,
// against the song's own melodic notes moved so on the chip. An octave
// down, the player plays the very registers an octave down (its
// F-Numbers repeat from octave to octave), which the way back must find
// (up, the real songs' highest notes would leave the player's range). Two
// semitones up, the chip's own notes sound in its tuning, up to 9 cents
// from equal temperament, where the MIDI file asks for each pitch 200
// cents up and gets it within the bend's steps: a doubled part a few
// cents apart beats otherwise, which the loudness measure hears.
TEST(Back, ARoundTripPlaysLikeTheSongOnTheChip) {
  for (const Case& c : round_trip_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(place_song(c, dir / "x.RIX"));
    ASSERT_EQ(testing::run_fmquill({"-s", "x.RIX"}, dir.path()).status, 0);
    const std::string merged = testing::mido_resaved(dir / "x.mid", "merge");
    const std::string up = testing::mido_resaved(dir / "x.mid", "transpose");
    const std::string octave = testing::mido_resaved(dir / "x.mid", "octave");
    ASSERT_FALSE(merged.empty() || up.empty() || octave.empty());
    for (const char* how : {"merge", "transpose", "octave"}) {
      copy_file(dir / "x.sf2", dir / (std::string("x.mid.") + how + ".sf2"));
    }
    ASSERT_EQ(testing::run_fmquill({"x.mid", "back.RIX"}, dir.path()).status, 0);
    ASSERT_EQ(testing::run_fmquill({merged, "merged.RIX"}, dir.path()).status, 0);
    ASSERT_EQ(testing::run_fmquill({up, "up.RIX"}, dir.path()).status, 0);
    ASSERT_EQ(testing::run_fmquill({octave, "octave.RIX"}, dir.path()).status, 0);
    const std::string song_bytes = testing::read_file(dir / "x.RIX");
    testing::write_file(dir / "x-up.RIX", testing::transposed_song(song_bytes, 2));
    testing::write_file(dir / "x-octave.RIX", testing::transposed_song(song_bytes, -12));
    const std::vector<float> song = testing::chip_audio(dir / "x.RIX");
    struct Heard {
      const char* what;
      testing::Fidelity f;
      double floor;
    };
    const Heard heard[] = {
        {"back", testing::compare(song, testing::chip_audio(dir / "back.RIX")), 0.99},
        {"merged", testing::compare(song, testing::chip_audio(dir / "merged.RIX")), 0.99},
        {"an octave down",
         testing::compare(testing::chip_audio(dir / "x-octave.RIX"),
                          testing::chip_audio(dir / "octave.RIX")),
         0.99},
        {"2 semitones up",
         testing::compare(testing::chip_audio(dir / "x-up.RIX"),
                          testing::chip_audio(dir / "up.RIX")),
         0.7},
    };
    for (const Heard& h : heard) {
      SCOPED_TRACE(h.what);
      std::printf("%-18s %-14s semitone %.3f  chroma %.3f  loudness %.3f\n", c.name.c_str(), h.what,
                  h.f.semitone, h.f.chroma, h.f.loudness);
      EXPECT_GT(h.f.frames, 0);
      EXPECT_GE(h.f.semitone, h.floor);
      EXPECT_GE(h.f.chroma, h.floor);
      EXPECT_GE(h.f.loudness, h.floor);
    }
  }
}

// What the chip sounds after each tick, read from its registers by the
// tests' own logging chip: each keyed melodic channel's pitch (cents) and
// carrier level (Total Level), and each keyed drum's pitch and level, in
// order, whatever channel plays what.
struct Sounding {
  int drum;  // -1 for a melodic channel
  double cents;
  int level;
};
std::vector<std::vector<Sounding>> sounding(const std::string& song) {
  const testing::ChipLog log = testing::chip_log(song);
  EXPECT_TRUE(log.loaded) << song;
  std::vector<std::vector<Sounding>> ticks;
  for (const testing::ChipTick& t : log.ticks) {
    const auto& r = t.regs;
    const bool rhythm = (r[kRegBD] & kRhythmMode) != 0;
    std::vector<Sounding> now;
    const auto cents = [&](int c) {  // none below every pitch where F-Number 0
      const double hz = testing::midi_name_hz(r[kRegA0 + c], r[kRegB0 + c]);
      return hz > 0 ? testing::midi_cents(hz) : -1e6;
    };
    for (int c = 0; c < (rhythm ? kFirstRhythmChannel : kChannels); ++c) {
      if ((r[kRegB0 + c] & kKeyOn) == 0) continue;
      now.push_back({-1, cents(c), r[kRegLevel + carrier_slot(c)] & kTotalLevelBits});
    }
    for (const Drum d : kEveryDrum) {
      if (!rhythm || (r[kRegBD] & drum_bit(d)) == 0) continue;
      now.push_back(
          {d, cents(kDrumPitchChannel[d]), r[kRegLevel + drum_slot(d)] & kTotalLevelBits});
    }
    std::sort(now.begin(), now.end(), [](const Sounding& a, const Sounding& b) {
      return a.drum != b.drum ? a.drum < b.drum : a.cents < b.cents;
    });
    ticks.push_back(now);
  }
  return ticks;
}

// The round trips once more, on the chip's registers: after every tick
// the same channels keyed and drums struck, each within a cent of its
// pitch and at its very level (a Total Level step is 0.75 dB), as the
// pair is written, as python3-mido merges it, and an octave down against
// the song's own notes moved so.
TEST(Back, ARoundTripGivesTheChipsRegistersTheSamePitchesAndLevels) {
  for (const Case& c : round_trip_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(place_song(c, dir / "x.RIX"));
    ASSERT_EQ(testing::run_fmquill({"-s", "x.RIX"}, dir.path()).status, 0);
    const std::string merged = testing::mido_resaved(dir / "x.mid", "merge");
    const std::string octave = testing::mido_resaved(dir / "x.mid", "octave");
    ASSERT_FALSE(merged.empty() || octave.empty());
    copy_file(dir / "x.sf2", dir / "x.mid.merge.sf2");
    copy_file(dir / "x.sf2", dir / "x.mid.octave.sf2");
    ASSERT_EQ(testing::run_fmquill({"x.mid", "back.RIX"}, dir.path()).status, 0);
    ASSERT_EQ(testing::run_fmquill({merged, "merged.RIX"}, dir.path()).status, 0);
    ASSERT_EQ(testing::run_fmquill({octave, "octave.RIX"}, dir.path()).status, 0);
    testing::write_file(dir / "x-octave.RIX",
                        testing::transposed_song(testing::read_file(dir / "x.RIX"), -12));
    const std::pair<const char*, const char*> pairs[] = {
        {"x.RIX", "back.RIX"}, {"x.RIX", "merged.RIX"}, {"x-octave.RIX", "octave.RIX"}};
    for (const auto& [song, back] : pairs) {
      SCOPED_TRACE(back);
      const auto want = sounding(dir / song), got = sounding(dir / back);
      ASSERT_EQ(want.size(), got.size());
      std::size_t compared = 0;
      for (std::size_t t = 0; t < want.size(); ++t) {
        ASSERT_EQ(want[t].size(), got[t].size()) << "tick " << t;
        for (std::size_t i = 0; i < want[t].size(); ++i) {
          const Sounding &a = want[t][i], &b = got[t][i];
          ASSERT_EQ(a.drum, b.drum) << "tick " << t;
          EXPECT_NEAR(a.cents, b.cents, 1.0) << "tick " << t;
          EXPECT_EQ(a.level, b.level) << "tick " << t;
          ++compared;
        }
      }
      EXPECT_GT(compared, 0u);
    }
  }
}

// Random melodic songs (records of any word values, bends, volume
// changes, presses inside one tick, notes up to the top of the range)
// come back as themselves too.
TEST(Back, RandomMelodicSongsComeBackAsThemselves) {
  std::mt19937 rng(34);
  int songs = 0;
  for (int i = 0; i < 60 && songs < 30; ++i) {
    const RixSong song = testing::random_song(rng);
    if (song.bytes()[2] != 0) continue;  // rhythm mode: below
    ++songs;
    SCOPED_TRACE(i);
    TempDir dir;
    ASSERT_TRUE(song.save(dir / "x.RIX"));
    ASSERT_EQ(testing::run_fmquill({"-s", "x.RIX"}, dir.path()).status, 0);
    // Back under its own name, so that the files name the same song.
    ASSERT_EQ(mkdir((dir / "back").c_str(), 0755), 0);
    ASSERT_EQ(testing::run_fmquill({"x.mid", "back/x.RIX"}, dir.path()).status, 0);
    ASSERT_EQ(testing::run_fmquill({"-s", "back/x.RIX"}, dir.path()).status, 0);
    EXPECT_TRUE(testing::read_file(dir / "back/x.mid") == testing::read_file(dir / "x.mid"));
    EXPECT_TRUE(testing::read_file(dir / "back/x.sf2") == testing::read_file(dir / "x.sf2"));
  }
  EXPECT_EQ(songs, 30);
}

TEST(Back, TheSongBesideAMidiFileIsNeverReplacedUnlessNamed) {
  TempDir dir;
  ASSERT_TRUE(testing::two_patches_song().save(dir / "x.RIX"));
  ASSERT_EQ(testing::run_fmquill({"-f", "x.RIX"}, dir.path()).status, 0);
  const std::string song = testing::read_file(dir / "x.RIX");
  const auto refused = testing::run_fmquill({"x.mid"}, dir.path());
  EXPECT_EQ(refused.status, 4);
  EXPECT_EQ(refused.out,
            "  [失敗 rc=4]  x.mid  (x.RIX 已經存在，不覆蓋；要寫到那裡請指名輸出檔)\n");
  EXPECT_TRUE(testing::read_file(dir / "x.RIX") == song);

  // Named, it is written there; without the song beside it, beside it.
  const auto named = testing::run_fmquill({"x.mid", "x.RIX"}, dir.path());
  EXPECT_EQ(named.status, 0) << named.out;
  EXPECT_EQ(named.out, "  [OK]  x.mid                -> x.RIX (4 音符)\n");
  copy_file(dir / "x.mid", dir / "Y.MIDI");
  const auto beside = testing::run_fmquill({"Y.MIDI"}, dir.path());
  EXPECT_EQ(beside.status, 0);
  EXPECT_EQ(beside.out, "  [OK]  Y.MIDI               -> Y.RIX (4 音符)\n");
  EXPECT_TRUE(testing::exists(dir / "Y.RIX"));
  // A song that cannot be written: rc 4, nothing left.
  const auto unwritable = testing::run_fmquill({"x.mid", "no/such/folder/x.RIX"}, dir.path());
  EXPECT_EQ(unwritable.status, 4);
  EXPECT_EQ(unwritable.out, "  [失敗 rc=4]  x.mid\n");
}

TEST(Back, HostileMidiFilesGetALineEachAndNoSong) {
  using testing::smf_file;
  const struct {
    const char* name;
    testing::Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"wrong magic", testing::hex_bytes("52 49 46 46 00 00 00 06 00 00 00 01 00 60")},
      {"truncated", testing::hex_bytes("4D 54 68 64 00 00")},
      {"a track past the end", testing::hex_bytes("4D 54 68 64 00 00 00 06 00 00 00 01 00 60 "
                                                  "4D 54 72 6B 00 01 00 00 00 90")},
      {"running status with no status", smf_file(0, 96, {"00 3C 40 00 FF 2F 00"})},
      {"SMPTE division", smf_file(0, 0xE728, {"00 FF 2F 00"})},
      {"division 0", smf_file(0, 0, {"00 FF 2F 00"})},
      {"format 2", smf_file(2, 96, {"00 FF 2F 00"})},
      {"no tracks", testing::smf_header(0, 0, 96)},
      {"a delta of five bytes", smf_file(0, 96, {"81 81 81 81 01 90 3C 40"})},
      {"an oversized meta length", smf_file(0, 96, {"00 FF 01 8F FF FF 7F 41"})},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_file(dir / "h.mid", std::string(c.bytes.begin(), c.bytes.end()));
    const auto r = testing::run_fmquill({"-v", "h.mid"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.rfind("  [失敗 rc=2]  h.mid  (", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "  [!] 載入失敗\n");
    EXPECT_FALSE(testing::exists(dir / "h.RIX"));
  }
  // A folder named like a MIDI file, and a file that is not there.
  ASSERT_EQ(mkdir((dir / "d.mid").c_str(), 0755), 0);
  const std::pair<const char*, const char*> unread[] = {
      {"d.mid", "d.mid"}, {"d.mid/", "d.mid"}, {"gone.mid", "gone.mid"}};
  for (const auto& [name, shown] : unread) {
    const auto r = testing::run_fmquill({name}, dir.path());
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.out, "  [失敗 rc=2]  " + std::string(shown) + "  (讀不到檔案)\n");
  }
  // No notes: nothing written. Notes never released end with the file.
  testing::write_file(dir / "quiet.mid", [] {
    const auto b = smf_file(0, 96, {"00 FF 51 03 07 A1 20 60 FF 2F 00"});
    return std::string(b.begin(), b.end());
  }());
  const auto quiet = testing::run_fmquill({"quiet.mid"}, dir.path());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "  [空]  quiet.mid\n");
  EXPECT_FALSE(testing::exists(dir / "quiet.RIX"));
  testing::write_file(dir / "held.mid", [] {
    const auto b = smf_file(0, 96, {"00 90 3C 40 60 90 40 40"});
    return std::string(b.begin(), b.end());
  }());
  const auto held = testing::run_fmquill({"-v", "held.mid"}, dir.path());
  EXPECT_EQ(held.status, 0) << held.out;
  EXPECT_NE(held.err.find("從未放開、在檔案結尾結束的音符：2"), std::string::npos) << held.err;
  // A note years past the player's tick cap (2^28 ticks at the slowest
  // tempo) is left out, one held into it ends there: a small song.
  testing::write_file(dir / "far.mid", [] {
    const auto b = smf_file(0, 1,
                            {"00 FF 51 03 FF FF FF 00 90 3C 40 0A 80 3C 00 "
                             "FF FF FF 7F 90 3E 40 01 80 3E 00 00 90 40 40 00 FF 2F 00"});
    return std::string(b.begin(), b.end());
  }());
  const auto far = testing::run_fmquill({"-v", "far.mid"}, dir.path());
  EXPECT_EQ(far.status, 0) << far.out;
  EXPECT_EQ(far.out, "  [OK]  far.mid              -> far.RIX (1 音符)\n");
  EXPECT_NE(far.err.find("超過播放器上限 2000000 tick 而略去的音符：2"), std::string::npos)
      << far.err;
  EXPECT_LT(testing::read_file(dir / "far.RIX").size(), 10'000u);
  // A million notes: each a tick long, nine channels taking turns.
  const testing::Bytes million = testing::dense_smf(1'000'000);
  testing::write_file(dir / "million.mid", std::string(million.begin(), million.end()));
  const auto many = testing::run_fmquill({"million.mid"}, dir.path());
  EXPECT_EQ(many.status, 0);
  EXPECT_EQ(many.out, "  [OK]  million.mid          -> million.RIX (1000000 音符)\n");
}

// Hits a quarter note apart, as a sequencer writes them: argv[2] lists
// them as CHANNEL:KEY, commas between.
const char kHits[] = R"(
import sys, mido
f = mido.MidiFile(ticks_per_beat=480)
t = mido.MidiTrack()
for hit in sys.argv[2].split(','):
    channel, key = (int(x) for x in hit.split(':'))
    t.append(mido.Message('note_on', channel=channel, note=key, velocity=100, time=0))
    t.append(mido.Message('note_off', channel=channel, note=key, velocity=0, time=120))
    t.append(mido.Message('control_change', channel=channel, control=7, value=100, time=360))
f.tracks.append(t)
f.save(sys.argv[1])
)";

// On freedoom's voices the snare, hi-hats and cymbals sound at the pitch
// only a tom's hit gives channels 7 and 8: where one of them comes
// before any tom, the song strikes a tom silent first, and -v says so.
// The tom is no note of the file's: the count is the file's hits.
TEST(Back, VerboseSaysATomWasStruckSilentForTheDrumsPitchedByIt) {
  const std::string said =
      "  先無聲敲了一下通鼓，小鼓、腳踏鈸和鈸才響得出來（播放器只在敲通鼓時給它們音高）\n";
  const struct {
    const char* name;
    const char* hits;
    int notes;
    bool silent_tom;
  } cases[] = {
      {"hi-hats", "9:42,9:42,9:46", 3, true},
      {"a snare after the bass drum", "9:36,9:38,9:36,9:38", 4, true},
      {"a crash cymbal", "9:49", 1, true},
      {"a tom first", "9:45,9:42,9:49", 3, false},
      {"the bass drum alone", "9:36,9:36", 2, false},
      {"no drums", "0:60,0:64", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto made = testing::run("/usr/bin/python3", {"-c", kHits, dir / "d.mid", c.hits});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto r = testing::run_fmquill({"-v", "d.mid"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out,
              "  [OK]  d.mid                -> d.RIX (" + std::to_string(c.notes) + " 音符)\n");
    const std::size_t at = r.err.find(said);
    EXPECT_EQ(at != std::string::npos, c.silent_tom) << r.err;
    if (at != std::string::npos) {
      EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << r.err;
    }
  }
}

// A General MIDI file as a sequencer writes one: melody, bass, chords of
// twelve voices, a pad, brass and drums, with a tempo change halfway; or
// the same without its drums (when argv[2] says "melodic").
const char kGeneralMidi[] = R"(
import sys, mido
f = mido.MidiFile(ticks_per_beat=480)
meta = mido.MidiTrack()
meta.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
meta.append(mido.MetaMessage('set_tempo', tempo=400000, time=480 * 16))
f.tracks.append(meta)
def part(channel, program, notes, velocity):
    t = mido.MidiTrack()
    t.append(mido.Message('program_change', channel=channel, program=program, time=0))
    now = 0
    for start, length, keys in notes:
        for i, k in enumerate(keys):
            t.append(mido.Message('note_on', channel=channel, note=k, velocity=velocity,
                                  time=start - now if i == 0 else 0))
            now = start
        for i, k in enumerate(keys):
            t.append(mido.Message('note_off', channel=channel, note=k, velocity=0,
                                  time=start + length - now if i == 0 else 0))
            now = start + length
    f.tracks.append(t)
scale = [60, 62, 64, 65, 67, 69, 71, 72]
bars = 32
part(0, 73, [(240 * i, 200, [scale[i % 8] + 12]) for i in range(bars * 8)], 100)
part(1, 33, [(480 * i, 400, [36 + (i % 4) * 5]) for i in range(bars * 4)], 110)
part(2, 0, [(1920 * i, 1800, [48 + 4 * k for k in range(12)]) for i in range(bars)], 70)
part(3, 89, [(3840 * i, 3700, [55, 62]) for i in range(bars // 2)], 60)
part(4, 61, [(1920 * i + 960, 400, [67, 70]) for i in range(bars)], 90)
drums = []
for i in range(bars * 8):
    keys = [42]
    if i % 4 == 0: keys.append(36)
    if i % 4 == 2: keys.append(38)
    if i % 16 == 15: keys.append(49)
    drums.append((240 * i, 60, keys))
if sys.argv[2] != 'melodic':
    part(9, 0, drums, 100)
f.save(sys.argv[1])
)";

// Its melodic notes back at their onset (within a tick: a chord of more
// notes than channels rolls over two) at the key its voice's design plays
// them, and every drum hit. With the drums, six channels play the 864
// melodic notes, with nine all of them: in each bar twelve chord notes,
// the melody, the bass and the pad's two sound at once (the brass's two
// more halfway), so the quietest heard give way. A note cut short so is
// back at its onset; held to its end (within a tick) are at most 19 of a
// bar's 27 on nine channels, for 18 sound at once under the brass: what
// the floors of notes held say is that the stealing keeps the most
// notes whole that nine (or six) channels can.
TEST(Back, AGeneralMidiFileComesBackAtItsOnsetsAndPitchesOnFreedomsVoices) {
  struct Figures {
    const char* kind;
    const char* voices;
    double onsets, held;  // floors, of the melodic notes
  };
  for (const Figures& want : {Figures{"drums", "6 個聲道加節奏模式的鼓", 0.88, 0.5},
                              Figures{"melodic", "9 個聲道", 0.96, 0.7}}) {
    SCOPED_TRACE(want.kind);
    TempDir dir;
    const auto made =
        testing::run("/usr/bin/python3", {"-c", kGeneralMidi, dir / "gm.mid", want.kind});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto r = testing::run_fmquill({"-v", "gm.mid"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find(std::string("聲部：") + want.voices + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("freedoom 的 General MIDI 音色"), std::string::npos);
    EXPECT_NE(r.err.find("聲道不夠而被搶走的音符"), std::string::npos);
    ASSERT_EQ(testing::run_fmquill({"-f", "gm.RIX", "back.mid"}, dir.path()).status, 0);
    const testing::Heard back = testing::hear(testing::midicsv(dir / "back.mid"));

    // The source's notes, read by midicsv (chords on a channel, which the
    // tests' listener reads only one at a time), each at the player tick
    // its time falls in: a quarter 0.5 s for 16 quarters, then 0.4 s.
    struct Note {
      int channel, note, program;
      long on, off;
    };
    std::vector<Note> source;
    std::map<int, int> program;
    std::map<std::pair<int, int>, std::size_t> sounding;
    const auto tick_of = [](long t) {
      const double seconds = t <= 480 * 16 ? t / 960.0 : 8.0 + (t - 480 * 16) / 1200.0;
      return std::lround(std::ceil(seconds * 70 - 0.05));
    };
    for (const testing::MidiRecord& e : testing::midi_records(testing::midicsv(dir / "gm.mid"))) {
      if (e.type == "Program_c") program[e.number(0)] = e.number(1);
      if (e.type != "Note_on_c" && e.type != "Note_off_c") continue;
      const std::pair<int, int> key{e.number(0), e.number(1)};
      if (e.type == "Note_on_c" && e.number(2) > 0) {
        sounding[key] = source.size();
        source.push_back({e.number(0), e.number(1), program[e.number(0)], tick_of(e.tick), 0});
      } else if (sounding.count(key) != 0) {
        source[sounding[key]].off = tick_of(e.tick);
        sounding.erase(key);
      }
    }
    const bool drums = std::string(want.kind) == "drums";
    ASSERT_EQ(source.size(), 256u + 128 + 384 + 32 + 64 + (drums ? 400 : 0));

    // Each melodic note of the source: a note of the song at its onset
    // (within a tick) at the key its voice's design plays it; held, one
    // that also lasts to its end (within a tick).
    std::multimap<int, std::pair<int, int>> played;  // onset -> note and end, melodic
    std::size_t drums_back = 0, drums_sent = 0;
    for (const testing::HeardNote& n : back.notes) {
      if (n.channel == 9) {
        ++drums_back;
      } else {
        played.emplace(n.on, std::pair{n.note, n.off});
      }
    }
    std::size_t melodic = 0, found = 0, held = 0;
    for (const Note& n : source) {
      if (n.channel == 9) {
        ++drums_sent;
        continue;
      }
      ++melodic;
      const int want_key = n.note + gm_program_voice(n.program).note_offset;
      bool hit = false, whole = false;
      for (auto it = played.lower_bound(static_cast<int>(n.on) - 1);
           it != played.end() && it->first <= n.on + 1; ++it) {
        if (it->second.first != want_key) continue;
        hit = true;
        whole |= it->second.second >= n.off - 1;
      }
      found += hit;
      held += whole;
    }
    std::printf("%s: melodic notes at their onset and pitch %zu of %zu, held %zu\n", want.kind,
                found, melodic, held);
    EXPECT_GE(static_cast<double>(found), want.onsets * static_cast<double>(melodic))
        << found << " of " << melodic;
    EXPECT_GE(static_cast<double>(held), want.held * static_cast<double>(melodic))
        << held << " of " << melodic;
    // Every hit, and the tom struck silent before the first hi-hat to
    // give it a pitch (the file has no tom).
    EXPECT_EQ(drums_back, drums_sent + (drums ? 1 : 0));
  }
}

// The same file's song played by the chip against the file played by
// FluidSynth on FluidR3_GM, the General MIDI set Debian installs, on the
// fidelity meter: the semitone and chroma measures hold the voices'
// octaves and balance. The song's levels never change, so its loudness
// measure follows how each note swells and dies within the beat: the
// bass and the flute held as FluidR3's samples hold them (freedoom's
// voices died away within the note: -0.21 and -0.03), and the melody and
// bass kept whole at a bar's chord of twelve (with the drums, they gave
// their channels up after a tick), brought it to 0.74 and 0.47; the
// carrier envelopes fitted to FluidR3's instruments (the pad swelling in
// as FluidR3's does, the flute and the bass closer still) and the
// voices' levels measured again with them, to 0.85 and 0.66; each key at
// the level FluidR3's instrument stands at on it (the flute louder on
// its upper notes), to 0.89 and 0.78.
TEST(Back, AGeneralMidiFileSoundsOnTheChipAsOnFluidR3) {
  const char kFluidR3[] = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  if (!testing::exists(kFluidR3)) GTEST_SKIP() << "no " << kFluidR3 << " (fluid-soundfont-gm)";
  struct Floors {
    const char* kind;
    double semitone, chroma, loudness;
  };
  for (const Floors& want :
       {Floors{"melodic", 0.71, 0.92, 0.88}, Floors{"drums", 0.70, 0.92, 0.77}}) {
    SCOPED_TRACE(want.kind);
    TempDir dir;
    ASSERT_EQ(
        testing::run("/usr/bin/python3", {"-c", kGeneralMidi, dir / "gm.mid", want.kind}).status,
        0);
    ASSERT_EQ(testing::run_fmquill({"gm.mid"}, dir.path()).status, 0);
    const testing::Fidelity f = testing::compare(
        testing::chip_audio(dir / "gm.RIX"), testing::fluidsynth_audio(dir / "gm.mid", kFluidR3));
    std::printf("%s: semitone %.3f  chroma %.3f  loudness %.3f\n", want.kind, f.semitone, f.chroma,
                f.loudness);
    EXPECT_GT(f.frames, 1000);
    EXPECT_GE(f.semitone, want.semitone);
    EXPECT_GE(f.chroma, want.chroma);
    EXPECT_GE(f.loudness, want.loudness);
  }
}

// A sampled instrument is louder on some keys than on others (each of
// its samples recorded at a level of its own), where an FM voice is
// even: FluidR3_GM's flute, for one, rises some 4 dB from E4 to C5,
// where freedoom's voice falls by 0.7 dB. The way back plays each key at
// the level FluidR3's stands at against the program's (kGmKeyLevels,
// within 1.5 dB): the chip's rise from key to key follows FluidR3's
// within 3 dB.
TEST(Back, AGeneralMidiVoiceStandsFromKeyToKeyAsFluidR3sInstrument) {
  const char kFluidR3[] = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  if (!testing::exists(kFluidR3)) GTEST_SKIP() << "no " << kFluidR3 << " (fluid-soundfont-gm)";
  TempDir dir;
  // The flute's E4 and C5, each 0.25 s at velocity 100, 0.25 s apart.
  const testing::Bytes file =
      testing::smf_file(0, 480,
                        {"00 C0 49  00 90 40 64 81 70 80 40 00  81 70 90 48 64 81 70 80 48 00"
                         "  81 70 FF 2F 00"});
  testing::write_file(dir / "flute.mid", std::string(file.begin(), file.end()));
  ASSERT_EQ(testing::run_fmquill({"flute.mid"}, dir.path()).status, 0);
  const std::vector<float> chip = testing::chip_audio(dir / "flute.RIX");
  const std::vector<float> synth = testing::fluidsynth_audio(dir / "flute.mid", kFluidR3);
  const auto rise = [](const std::vector<float>& a) {
    const auto level = [&](double from) {
      double sum = 0;
      const auto a0 = static_cast<std::size_t>(from * testing::kAudioRate);
      const auto a1 = std::min(a.size(), a0 + testing::kAudioRate / 5);
      for (std::size_t i = a0; i < a1; ++i) sum += static_cast<double>(a[i]) * a[i];
      return 10 * std::log10(sum / static_cast<double>(std::max<std::size_t>(1, a1 - a0)) + 1e-9);
    };
    return level(0.5) - level(0);
  };
  std::printf("E4 to C5: chip %+.1f dB, FluidR3 %+.1f dB\n", rise(chip), rise(synth));
  EXPECT_GT(rise(synth), 3);
  EXPECT_LT(std::abs(rise(chip) - rise(synth)), 3);
}

}  // namespace
}  // namespace fmquill

namespace fmquill {
namespace {

TEST(Back, ANewSongGoesIntoACopyOfAnArchiveInPlaceOfItsEntry) {
  TempDir dir;
  const RixSong first = testing::two_patches_song();
  const RixSong second = testing::doubled_part();
  const RixSong third = testing::drums_under_a_melody();
  testing::write_file(dir / "MUS.MKF", [&] {
    const auto b = testing::mkf_archive({first.bytes(), second.bytes(), third.bytes()});
    return std::string(b.begin(), b.end());
  }());
  const std::string archive = testing::read_file(dir / "MUS.MKF");
  // The new song: the third's, made a MIDI file and back.
  ASSERT_TRUE(third.save(dir / "new.RIX"));
  const auto forward = testing::run_fmquill({"-s", "new.RIX"}, dir.path());
  ASSERT_EQ(forward.status, 0);
  const std::string notes = forward.out.substr(forward.out.rfind(" ("));

  const auto r = testing::run_fmquill({"new.mid", "MUS.MKF#1"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "  [OK]  new.mid              -> MUS-001.MKF #1" + notes);
  EXPECT_TRUE(testing::read_file(dir / "MUS.MKF") == archive) << "the original changed";
  // Its entries convert to the files of the songs alone: 0 and 2 as they
  // were, 1 the new song's.
  // Each song alone under its entry's name, so that the banks, which
  // name their song, compare byte for byte; the MIDI files by their music.
  ASSERT_EQ(testing::run_fmquill({"-s", "MUS-001.MKF", "out"}, dir.path()).status, 0);
  ASSERT_EQ(mkdir((dir / "alone").c_str(), 0755), 0);
  ASSERT_TRUE(first.save(dir / "alone/MUS-001-000.RIX"));
  ASSERT_TRUE(third.save(dir / "alone/MUS-001-001.RIX"));
  ASSERT_TRUE(third.save(dir / "alone/MUS-001-002.RIX"));
  ASSERT_EQ(testing::run_fmquill({"-s", "alone", "alone-mid"}, dir.path()).status, 0);
  for (const char* stem : {"MUS-001-000", "MUS-001-001", "MUS-001-002"}) {
    SCOPED_TRACE(stem);
    const std::string entry = dir / ("out/" + std::string(stem));
    const std::string alone = dir / ("alone-mid/" + std::string(stem));
    EXPECT_EQ(testing::music_of(entry + ".mid"), testing::music_of(alone + ".mid"));
    EXPECT_TRUE(testing::read_file(entry + ".sf2") == testing::read_file(alone + ".sf2"));
  }

  // Never the original, nor a file not named; no such entry (the index
  // counts four, its last the empty one that closes it); no archive.
  const struct {
    std::vector<std::string> args;
    std::string line;
  } refused[] = {
      {{"new.mid", "MUS.MKF#1"}, "(MUS-001.MKF 已經存在，不覆蓋；要寫到那裡請指名輸出檔)"},
      {{"new.mid", "MUS.MKF#1", "MUS.MKF"}, "(不改原來的 MUS.MKF；請指名另一個輸出檔)"},
      {{"new.mid", "MUS.MKF#1", "./MUS.MKF"}, "(不改原來的 MUS.MKF；請指名另一個輸出檔)"},
      {{"new.mid", "MUS.MKF#4", "x.MKF"}, "(MUS.MKF 沒有第 4 首)"},
      {{"new.mid", "GONE.MKF#0", "x.MKF"}, "(讀不到 MKF 檔：GONE.MKF)"},
  };
  for (const auto& c : refused) {
    const auto f = testing::run_fmquill(c.args, dir.path());
    EXPECT_EQ(f.status, 4) << c.line;
    EXPECT_EQ(f.out, "  [失敗 rc=4]  new.mid  " + c.line + "\n");
  }
  EXPECT_TRUE(testing::read_file(dir / "MUS.MKF") == archive);
  EXPECT_FALSE(testing::exists(dir / "x.MKF"));
}

}  // namespace
}  // namespace fmquill
