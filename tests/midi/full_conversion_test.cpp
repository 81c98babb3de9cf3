// The full conversion (--full): composed songs and the real ones played
// through the real player and the real binary, the files read back by
// midicsv and heard by the tests' own reading of MIDI, and held against
// the chip's registers as a logging chip of the tests' own saw them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "midi/gm_names.h"
#include "readings.h"
#include "rix_song.h"
#include "scales.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::ChipLog;
using testing::Heard;
using testing::HeardNote;
using testing::Instrument;
using testing::midi_db;
using testing::RixSong;
using testing::TempDir;

// General MIDI's notes of the five drums' kinds: bass drums, snares,
// toms, cymbals, hi-hats.
const std::set<int> kGmDrumNotes = {36, 35, 38, 40, 41, 43, 45, 47, 48, 50,
                                    49, 57, 51, 52, 55, 59, 53, 42, 44, 46};

int carrier_tl(const testing::ChipTick& t, int c) {
  const int slot = c % 3 + 8 * (c / 3) + 3;
  return t.regs[0x40 + slot] & 0x3F;
}

int rounded_note(double hz) {
  if (!(hz > 0)) return 0;
  const long n = std::lround(testing::note_of_hz(hz));
  return static_cast<int>(std::clamp(n, 0L, 127L));
}

// Everything --full promises, held against the chip: one note per key
// press and no other, each at its pitch and level, bends within a cent
// and levels within a dB of the chip at every tick of every note.
void expect_true_to_chip(const Heard& heard, const ChipLog& chip) {
  ASSERT_FALSE(chip.ticks.empty());
  EXPECT_TRUE(heard.problems.empty()) << heard.problems.front();
  std::map<std::pair<int, int>, const HeardNote*> starts;  // (chip channel, tick)
  for (const HeardNote& n : heard.notes) starts[{n.channel == 9 ? 9 : n.voice, n.on}] = &n;
  const auto rhythm = [&](int t) { return (chip.ticks[t].regs[0xBD] & 0x20) != 0; };

  std::size_t presses = 0;
  for (int t = 0; t < static_cast<int>(chip.ticks.size()); ++t) {
    const testing::ChipTick& tick = chip.ticks[t];
    for (int c = 0; c < 9; ++c) {
      if ((tick.presses >> c & 1) == 0 || (c >= 6 && rhythm(t))) continue;
      ++presses;
      const auto s = starts.find({c, t});
      ASSERT_NE(s, starts.end()) << "no note for the press on channel " << c << " at " << t;
      const HeardNote& n = *s->second;
      EXPECT_EQ(n.note,
                rounded_note(testing::midi_name_hz(tick.regs[0xA0 + c], tick.regs[0xB0 + c])));
      const double db = carrier_tl(tick, c) * 0.75;
      if (db <= 24) {
        EXPECT_NEAR(midi_db(n.velocity) + midi_db(heard.expression_at(n.channel, t)), db, 1.0)
            << "level at " << t;
      }
    }
    for (int d = 0; d < 5; ++d) {
      if ((tick.drum_presses >> (4 - d) & 1) == 0) continue;
      ++presses;
      EXPECT_EQ(starts.count({9, t}), 1u) << "drum " << d << " at " << t;
    }
    // A held drum retuned under its key goes on as a new note: drum
    // notes without a press start only where channels 6-8 changed pitch.
    const bool retuned = t > 0 && [&] {
      for (int r : {0xA6, 0xA7, 0xA8, 0xB6, 0xB7, 0xB8}) {
        if (tick.regs[r] != chip.ticks[t - 1].regs[r]) return true;
      }
      return false;
    }();
    const int drum_starts = static_cast<int>(
        std::count_if(heard.notes.begin(), heard.notes.end(),
                      [t](const HeardNote& n) { return n.channel == 9 && n.on == t; }));
    const int drum_presses = __builtin_popcount(tick.drum_presses);
    if (drum_starts > drum_presses) {
      EXPECT_TRUE(retuned) << "a drum note without a press at " << t;
      presses += static_cast<std::size_t>(drum_starts - drum_presses);
    }
  }
  EXPECT_EQ(heard.notes.size(), presses);

  for (const HeardNote& n : heard.notes) {
    if (n.channel == 9) {
      EXPECT_EQ(kGmDrumNotes.count(n.note), 1u) << n.note;
      continue;
    }
    EXPECT_EQ(heard.bend_range.count(n.channel) ? heard.bend_range.at(n.channel) : 0, 2);
    const int c = n.voice;  // the chip channel, where the MIDI channel is n.channel
    for (int t = n.on; t < n.off && t < static_cast<int>(chip.ticks.size()); ++t) {
      const testing::ChipTick& now = chip.ticks[t];
      const double hz = testing::midi_name_hz(now.regs[0xA0 + c], now.regs[0xB0 + c]);
      if (hz > 0) {
        // The note's name and its bend sound the chip's pitch, its own
        // tuning included, from the first tick.
        EXPECT_NEAR(heard.cents_at(n, t), testing::midi_cents(hz), 1.0)
            << "channel " << n.channel << " tick " << t;
      }
      const int tl = carrier_tl(now, c);
      if (tl * 0.75 <= 24) {
        EXPECT_NEAR(midi_db(n.velocity) + midi_db(heard.expression_at(n.channel, t)), tl * 0.75,
                    1.0)
            << "channel " << n.channel << " tick " << t;
      }
    }
  }
}

struct Converted {
  testing::RunResult run;
  Heard heard;
  ChipLog chip;
};

// The song converted by the real binary with --full, heard back.
Converted convert_full(const RixSong& song) {
  TempDir dir;
  EXPECT_TRUE(song.save(dir / "song.RIX"));
  Converted out;
  out.run = testing::run_fmquill({"song.RIX", "--full"}, dir.path());
  out.heard = testing::hear(testing::midicsv(dir / "song.mid"));
  out.chip = testing::chip_log(dir / "song.RIX");
  return out;
}

std::vector<std::array<int, 4>> notes_of(const Heard& h) {
  std::vector<std::array<int, 4>> v;
  // By chip channel: a track keeps its MIDI channel only where it can.
  for (const HeardNote& n : h.notes)
    v.push_back({n.channel == 9 ? 9 : n.voice, n.note, n.on, n.off});
  return v;
}

Instrument soft_voice() { return testing::fm_voice(30, 2, 3).car(Instrument::kLevel, 8); }

RixSong one_tick_press() {
  return RixSong(1)
      .define(0, testing::fm_voice())
      .instrument(0, 0)
      .on(0, 60)
      .off(0)
      .wait(2)
      .on(0, 62)
      .wait(2)
      .off(0)
      .wait(1)
      .end();
}

RixSong bend_sweep() {
  RixSong s(1);
  s.define(0, testing::fm_voice()).instrument(0, 0).on(0, 60);
  for (int p = 0x80; p <= 0xFF; p += 8) s.bend(0, p).wait(1);
  for (int p = 0xFF; p >= 0; p -= 8) s.bend(0, p).wait(1);
  return s.off(0).wait(1).end();
}

RixSong volume_changes() {
  return RixSong(1)
      .define(0, testing::fm_voice())
      .instrument(0, 0)
      .on(0, 60)
      .wait(4)
      .volume(0, 0x40)
      .wait(4)
      .volume(0, 0x20)
      .wait(4)
      .off(0)
      .wait(1)
      .volume(0, 0x50)
      .on(0, 62)
      .wait(4)
      .volume(0, 0x7F)  // louder than the note began
      .wait(4)
      .off(0)
      .wait(1)
      .end();
}

RixSong alternating_instruments() {
  RixSong s(2);
  s.define(0, testing::fm_voice()).define(1, soft_voice());
  for (int i = 0; i < 4; ++i)
    s.instrument(0, i % 2).on(0, 48 + 12 * (i % 2)).wait(3).off(0).wait(1);
  return s.end();
}

RixSong five_drums() {
  RixSong s(2);
  s.rhythm_mode().define(0, testing::fm_voice()).define(1, soft_voice());
  for (int c = 6; c <= 10; ++c) s.instrument(c, c % 2);
  s.instrument(0, 0).on(0, 60);
  for (int round = 0; round < 2; ++round) {
    for (const Drum d : kEveryDrum) s.drum(d, 48 + d).wait(2);
  }
  return s.off(0).wait(2).end();
}

TEST(FullConversion, ComposedSongsKeepWhatTheChipPlayed) {
  const struct {
    const char* name;
    RixSong song;
    std::vector<std::array<int, 4>> notes;  // channel, note, on, off; empty: not checked
  } cases[] = {
      {"every key press at one pitch is its own note",
       testing::restrikes_song(),
       {{0, 60, 0, 3}, {0, 60, 3, 6}, {0, 60, 6, 9}}},
      {"a press and release inside one tick is a note of one tick",
       one_tick_press(),
       {{0, 60, 0, 1}, {0, 62, 2, 4}}},
      {"a bend sweep under a held key is one note with bends", bend_sweep(), {}},
      {"volume during a note and between notes",
       volume_changes(),
       {{0, 60, 0, 12}, {0, 62, 13, 21}}},
      {"two instruments alternating on a channel",
       alternating_instruments(),
       {{0, 48, 0, 3}, {0, 60, 4, 7}, {0, 48, 8, 11}, {0, 60, 12, 15}}},
      {"rhythm mode: five drums on the percussion channel", five_drums(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted got = convert_full(c.song);
    EXPECT_EQ(got.run.status, 0) << got.run.out;
    expect_true_to_chip(got.heard, got.chip);
    if (!c.notes.empty()) {
      EXPECT_EQ(notes_of(got.heard), c.notes);
    }
  }
}

TEST(FullConversion, BendsLevelsProgramsAndDrumsGoOutAsMidiSaysThem) {
  {
    SCOPED_TRACE("bend sweep");
    const Heard h = convert_full(bend_sweep()).heard;
    ASSERT_EQ(h.notes.size(), 1u);
    ASSERT_GT(h.bend.at(0).size(), 20u);
    int highest = 0, lowest = 16383;
    for (const auto& [tick, v] : h.bend.at(0)) {
      highest = std::max(highest, v);
      lowest = std::min(lowest, v);
    }
    EXPECT_GT(highest, 8192 + 3000) << "about a semitone up";
    EXPECT_LT(lowest, 8192 - 3000) << "about a semitone down";
  }
  {
    SCOPED_TRACE("volume");
    const Heard h = convert_full(volume_changes()).heard;
    ASSERT_EQ(h.notes.size(), 2u);
    EXPECT_EQ(h.notes[0].velocity, 127) << "the instrument's carrier is at full level";
    EXPECT_EQ(h.expression_at(0, 3), 127);
    EXPECT_LT(h.expression_at(0, 4), 127);
    EXPECT_LT(h.expression_at(0, 8), h.expression_at(0, 4));
    // The second note starts quieter and rises: its velocity is the
    // loudest it gets, and Expression holds it down until the rise.
    const int on = h.notes[1].on;
    EXPECT_EQ(h.notes[1].velocity, 127);
    EXPECT_LT(h.expression_at(0, on), 127);
    EXPECT_EQ(h.expression_at(0, on + 4), 127);
  }
  {
    SCOPED_TRACE("programs");
    const Heard h = convert_full(alternating_instruments()).heard;
    ASSERT_EQ(h.notes.size(), 4u);
    // Each patch's notes play at its one program, the one verbose output
    // names for it.
    TempDir dir;
    ASSERT_TRUE(alternating_instruments().save(dir / "a.RIX"));
    const auto r = testing::run_fmquill({"-v", "-f", "a.RIX"}, dir.path());
    for (int n = 0; n < 4; ++n) {
      const std::string line =
          "  patch " + std::to_string(n % 2) + ": " + std::to_string(h.notes[n].program) + " ";
      EXPECT_NE(r.err.find(line), std::string::npos) << r.err << "note " << n;
    }
    EXPECT_EQ(h.notes[0].program, h.notes[2].program);
    EXPECT_EQ(h.notes[1].program, h.notes[3].program);
  }
  {
    SCOPED_TRACE("drums");
    const Heard h = convert_full(five_drums()).heard;
    std::vector<int> drums;
    for (const HeardNote& n : h.notes) {
      if (n.channel == 9) drums.push_back(n.note);
      EXPECT_TRUE(n.channel == 0 || n.channel == 9) << "channels 6-8 play drums only";
    }
    // The first snare sounds before channel 7 has a pitch. It holds (EG
    // type set), so when the tom gives channel 7 a pitch it goes on as
    // that sound, a sound of its own: the second snare, as its next hit.
    EXPECT_EQ(drums, (std::vector<int>{36, 38, 40, 45, 49, 42, 36, 40, 45, 49, 42}));
  }
}

TEST(FullConversion, RealSongsKeepEveryKeyPress) {
  const std::string dir = testing::testdata_dir();
  if (dir.empty()) GTEST_SKIP() << "no shared test data beside the project";
  for (const char* name : {"RI051.RIX", "03B.RIX"}) {
    SCOPED_TRACE(name);
    TempDir out;
    const auto run = testing::run_fmquill({"-f", dir + "/" + name, out / "x.mid"}, out.path());
    EXPECT_EQ(run.status, 0);
    expect_true_to_chip(testing::hear(testing::midicsv(out / "x.mid")),
                        testing::chip_log(dir + "/" + name));
  }
  // The library's own log of RI051: every key press in it is a note of
  // the file, at the log's pitch and level.
  TempDir out;
  testing::run_fmquill({"--full", dir + "/RI051.RIX", out / "x.mid"}, out.path());
  const ChipLog log = testing::chip_log_from_text(dir + "/RI051.ref");
  ASSERT_EQ(log.ticks.size(), 2743u);
  expect_true_to_chip(testing::hear(testing::midicsv(out / "x.mid")), log);
}

// Every semitone of two octaves up on one channel, each tuned as the
// player's table tunes it, a bend set between some of them.
RixSong across_the_octave() {
  RixSong s(1);
  s.define(0, testing::fm_voice()).instrument(0, 0);
  for (int n = 48; n <= 72; ++n) {
    if (n % 5 == 0) s.bend(0, 0x80 + 3 * (n - 60));
    s.on(0, n).wait(3);
  }
  return s.off(0).wait(2).end();
}

// The pitch bends of a file, per channel, in order.
std::map<int, std::vector<int>> bends_of(const std::string& csv) {
  std::map<int, std::vector<int>> bends;
  std::istringstream lines(csv);
  std::string line;
  while (std::getline(lines, line)) {
    int track = 0, channel = 0, value = 0;
    long tick = 0;
    char type[32] = {};
    if (std::sscanf(line.c_str(), "%d, %ld, %31[^,], %d, %d", &track, &tick, type, &channel,
                    &value) == 5 &&
        std::string(type) == "Pitch_bend_c") {
      bends[channel].push_back(value);
    }
  }
  return bends;
}

// Every melodic note sounds at the chip's pitch, within a cent, from its
// first tick on: the player's own tuning, bends left set from earlier
// notes and bends under a held key, all as pitch bend around the note's
// name; and a bend goes out only where the pitch needed changes.
TEST(FullConversion, EveryNoteSoundsAtTheChipsPitch) {
  struct Case {
    std::string name;
    std::string song;  // the song's file
    ChipLog chip;      // the chip's registers as the player wrote them
  };
  TempDir dir;
  std::vector<Case> cases;
  const std::pair<const char*, RixSong> composed[] = {
      {"doubled", testing::doubled_part()},
      {"sweep", bend_sweep()},
      {"octaves", across_the_octave()},
      {"drums", testing::drums_and_a_bend_song()},
  };
  for (const auto& [name, song] : composed) {
    const std::string path = dir / (std::string(name) + ".RIX");
    ASSERT_TRUE(song.save(path));
    cases.push_back({name, path, testing::chip_log(path)});
  }
  const std::string data = testing::testdata_dir();
  if (!data.empty()) {
    // The library's own register logs, beside the logging chip's.
    for (const char* name : {"RI051", "03B"}) {
      const std::string song = data + "/" + name + ".RIX";
      cases.push_back({name, song, testing::chip_log(song)});
      cases.push_back({std::string(name) + " (library's log)", song,
                       testing::chip_log_from_text(song + ".log")});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.chip.ticks.empty());
    const std::string mid = dir / "out.mid";
    ASSERT_EQ(testing::run_fmquill({"-f", c.song, mid}, dir.path()).status, 0);
    const std::string csv = testing::midicsv(mid);
    const Heard heard = testing::hear(csv);
    const testing::PitchAgreement a = testing::pitch_agreement(heard, c.chip);
    std::printf("  %-22s %zu of %zu sounding note-ticks within a cent, worst %.2f cents\n",
                c.name.c_str(), a.within, a.ticks, a.worst);
    EXPECT_GT(a.ticks, 10u);
    EXPECT_GE(a.share(), 0.995);
    for (const auto& [channel, values] : bends_of(csv)) {
      for (std::size_t i = 1; i < values.size(); ++i) {
        EXPECT_NE(values[i], values[i - 1]) << "a bend that changes nothing, channel " << channel;
      }
    }
  }
}

// Eight bars of 3/4 on a quarter of 300 units (on the song's beat), a
// bar of silence closing it.
RixSong waltz() {
  testing::Timeline s(1);
  for (int b = 0; b < 8; ++b) {
    const long t = 900L * b;
    s.note(2, 40 + b % 2 * 5, t, 900);
    s.note(0, 64 + b % 3, t, 300);
    s.note(0, 67, t + 300, 300);
    s.note(0, 65, t + 600, 150);
    s.note(1, 60, t + 300, 150);
  }
  return s.song(900);
}

// The file lasts the song: its End of Track falls at the tick count -v
// tells, its closing silence kept, on the song's beat or at its ticks.
TEST(FullConversion, TheFileLastsTheSong) {
  TempDir dir;
  std::vector<std::string> songs;
  const std::pair<const char*, RixSong> composed[] = {
      {"waltz", waltz()},
      {"doubled", testing::doubled_part()},
      {"one-note", testing::single_note_song()},
      {"one-tick", one_tick_press()},
  };
  for (const auto& [name, song] : composed) {
    songs.push_back(dir / (std::string(name) + ".RIX"));
    ASSERT_TRUE(song.save(songs.back()));
  }
  const std::string data = testing::testdata_dir();
  if (!data.empty()) {
    for (const char* name : {"RI051.RIX", "03B.RIX"}) songs.push_back(data + "/" + name);
  }
  for (const std::string& song : songs) {
    for (const char* mode : {"-f", "-s"}) {
      SCOPED_TRACE(song + " " + mode);
      const auto run = testing::run_fmquill({"-v", mode, song, dir / "x.mid"}, dir.path());
      ASSERT_EQ(run.status, 0) << run.err;
      const auto at = run.err.find("ticks=");
      ASSERT_NE(at, std::string::npos) << run.err;
      const int ticks = std::stoi(run.err.substr(at + 6));
      if (song == songs.front()) {
        EXPECT_NE(run.err.find("beat: quarter 300 units"), std::string::npos) << run.err;
      }
      const Heard heard = testing::hear(testing::midicsv(dir / "x.mid"));
      EXPECT_NEAR(heard.end, ticks, 1);
      ASSERT_FALSE(heard.notes.empty());
      EXPECT_GE(heard.end, heard.notes.back().off);
    }
  }
}

// What verbose output says of the song's patch 0, after "  patch 0: ":
// the program the file plays it at, by number and General MIDI's name,
// and the median note, as midicsv reads them from the --full file.
std::string program_line(const std::string& song) {
  TempDir dir;
  testing::run_fmquill({"-f", song, dir / "x.mid"}, dir.path());
  const testing::Heard h = testing::hear(testing::midicsv(dir / "x.mid"));
  if (h.notes.empty()) return "";
  std::vector<int> notes;
  for (const testing::HeardNote& n : h.notes) notes.push_back(n.note);
  std::sort(notes.begin(), notes.end());
  const int program = h.notes[0].program;
  return std::to_string(program) + " " + gm_program_name(static_cast<std::uint8_t>(program)) +
         " (median note " + std::to_string(notes[notes.size() / 2]) + ")";
}

TEST(FullConversion, TheOptionWorksAnywhereInBothModes) {
  TempDir dir;
  ASSERT_TRUE(testing::restrikes_song().save(dir / "a.RIX"));
  ASSERT_TRUE(RixSong().wait(3).end().save(dir / "quiet.RIX"));
  ASSERT_EQ(mkdir((dir / "songs").c_str(), 0755), 0);
  ASSERT_TRUE(testing::restrikes_song().save(dir / "songs/b.RIX"));

  // Plain: one merged note; -f or --full before or after the name: three,
  // each run in a folder of its own, so that no run reads another's file.
  EXPECT_EQ(testing::run_fmquill({"a.RIX"}, dir.path()).out,
            "  [OK]  a.RIX                -> a.mid (1 音符)\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-f", "a.RIX"}, {"a.RIX", "--full"}, {"-v", "a.RIX", "-f"}}) {
    TempDir own;
    ASSERT_TRUE(testing::restrikes_song().save(own / "a.RIX"));
    const auto r = testing::run_fmquill(args, own.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "  [OK]  a.RIX                -> a.mid (3 音符)\n");
    EXPECT_EQ(testing::hear(testing::midicsv(own / "a.mid")).notes.size(), 3u);
  }
  // -v tells the beat after the tick count (three presses are too few to
  // tell one from chance), then each patch's program.
  EXPECT_EQ(testing::run_fmquill({"-v", "a.RIX", "-f"}, dir.path()).err,
            "  ticks=10\n  beat: no steady beat, the notes keep their ticks\n  patch 0: " +
                program_line(dir / "a.RIX") + "\n");
  EXPECT_EQ(testing::run_fmquill({"-v", "a.RIX"}, dir.path()).err, "  ticks=10\n")
      << "the plain file's diagnostic stays the tick count alone";

  const auto batch = testing::run_fmquill({"songs", "--full"}, dir.path());
  EXPECT_EQ(batch.status, 0);
  EXPECT_EQ(batch.out,
            "  [OK]  songs/b.RIX  ->  songs-mid/b.mid   (3 音符)\n"
            "批次完成：成功 1，空樂曲 0，失敗 0  → 輸出到 songs-mid/\n");

  const auto quiet = testing::run_fmquill({"-f", "quiet.RIX"}, dir.path());
  EXPECT_EQ(quiet.out, "  [空]  quiet.RIX\n");
  EXPECT_FALSE(testing::exists(dir / "quiet.mid"));
}

}  // namespace
}  // namespace fmquill
