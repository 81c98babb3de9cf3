// The score of a MIDI file: a file composed by Debian's csvmidi with every
// rule of the reading in it; the full files our writer makes of composed
// and real songs, read back note for note, bend for bend, against midicsv;
// and files re-saved by python3-mido (merged into one track without
// running status, or split into a track a channel), which read to the
// same score.
#include "midi/score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "convert/lines.h"
#include "readings.h"
#include "rix_song.h"
#include "smf_bytes.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::RixSong;
using testing::TempDir;

// The score of the file at path, which must read.
Score score_of_file(const std::string& path) {
  const MidiFile f = read_smf(testing::file_bytes(path).bytes);
  EXPECT_TRUE(f.ok()) << path << ": " << midi_fault_text(f);
  return make_score(f);
}

std::string at(const ScoreTime& t) {
  return std::to_string(t.tick) + "/" + std::to_string(t.micros);
}

// Everything a score holds, a line a fact, for comparing two scores.
std::vector<std::string> lines_of(const Score& s) {
  std::vector<std::string> out;
  std::ostringstream o;
  const auto line = [&] {
    out.push_back(o.str());
    o.str("");
  };
  o << "division " << s.division << " end " << at(s.end) << " notes " << s.notes << " unreleased "
    << s.unreleased;
  line();
  for (const TempoChange& t : s.tempi) {
    o << "tempo " << t.tick << "/" << t.micros << " " << t.micros_per_quarter;
    line();
  }
  for (const ScoreMeter& m : s.meters) {
    o << "meter " << at(m.at) << " " << m.numerator << "/" << m.denominator();
    line();
  }
  for (const ScoreKey& k : s.keys) {
    o << "key " << at(k.at) << " " << k.sharps << (k.minor ? " minor" : " major");
    line();
  }
  for (std::size_t c = 0; c < s.channels.size(); ++c) {
    const ScoreChannel& ch = s.channels[c];
    for (const ScoreNote& n : ch.notes) {
      o << "ch" << c << " note " << int{n.key} << " v" << int{n.velocity} << " p" << int{n.program}
        << " b" << n.bank << " " << at(n.on) << "-" << at(n.off)
        << (n.released ? "" : " unreleased");
      line();
    }
    for (const ScoreBend& b : ch.bends) {
      o << "ch" << c << " bend " << at(b.at) << " " << b.value << " " << b.cents;
      line();
    }
    for (const ScoreLevel& v : ch.volume) {
      o << "ch" << c << " volume " << at(v.at) << " " << int{v.value};
      line();
    }
    for (const ScoreLevel& e : ch.expression) {
      o << "ch" << c << " expression " << at(e.at) << " " << int{e.value};
      line();
    }
  }
  return out;
}

// A file in csvmidi's text, written by csvmidi into dir as name.
std::string csvmidi_file(const TempDir& dir, const std::string& name, const std::string& csv) {
  testing::write_file(dir / (name + ".csv"), csv);
  const auto r = testing::run("/usr/bin/csvmidi", {dir / (name + ".csv"), dir / name});
  EXPECT_EQ(r.status, 0) << r.err;
  return dir / name;
}

TEST(MakeScore, ReadsNotesProgramsBendsAndLevelsAsASynthesizerHearsThem) {
  TempDir dir;
  const std::string path = csvmidi_file(dir, "rules.mid",
                                        "0, 0, Header, 1, 2, 480\n"
                                        "1, 0, Start_track\n"
                                        "1, 0, Tempo, 600000\n"
                                        "1, 0, Time_signature, 3, 2, 24, 8\n"
                                        "1, 0, Key_signature, -3, \"minor\"\n"
                                        "1, 1920, Tempo, 300000\n"
                                        "1, 1920, Time_signature, 6, 3, 36, 8\n"
                                        "1, 1920, End_track\n"
                                        "2, 0, Start_track\n"
                                        "2, 0, Control_c, 0, 0, 1\n"
                                        "2, 0, Control_c, 0, 32, 2\n"
                                        "2, 0, Program_c, 0, 10\n"
                                        "2, 0, Note_on_c, 0, 60, 100\n"
                                        "2, 240, Note_on_c, 0, 60, 0\n"
                                        "2, 240, Note_on_c, 0, 64, 80\n"
                                        "2, 480, Note_on_c, 0, 64, 81\n"
                                        "2, 480, Control_c, 0, 0, 5\n"
                                        "2, 600, Note_off_c, 0, 64, 0\n"
                                        "2, 600, Note_off_c, 0, 64, 0\n"
                                        "2, 720, Pitch_bend_c, 0, 12288\n"
                                        "2, 720, Control_c, 0, 101, 0\n"
                                        "2, 720, Control_c, 0, 100, 0\n"
                                        "2, 720, Control_c, 0, 6, 12\n"
                                        "2, 720, Control_c, 0, 38, 50\n"
                                        "2, 720, Control_c, 0, 101, 127\n"
                                        "2, 720, Control_c, 0, 100, 127\n"
                                        "2, 720, Control_c, 0, 6, 2\n"
                                        "2, 720, Control_c, 0, 101, 0\n"
                                        "2, 720, Control_c, 0, 100, 0\n"
                                        "2, 720, Control_c, 0, 99, 0\n"
                                        "2, 720, Control_c, 0, 6, 3\n"
                                        "2, 960, Control_c, 0, 7, 90\n"
                                        "2, 960, Control_c, 0, 11, 64\n"
                                        "2, 1000, Control_c, 0, 121, 0\n"
                                        "2, 1200, Program_c, 0, 20\n"
                                        "2, 1200, Note_on_c, 0, 67, 90\n"
                                        "2, 1200, Note_on_c, 9, 36, 110\n"
                                        "2, 1260, Note_off_c, 9, 36, 0\n"
                                        "2, 1440, Note_on_c, 9, 42, 99\n"
                                        "2, 2400, End_track\n"
                                        "0, 0, End_of_file\n");
  // 480 ticks a quarter at 600 ms, from tick 1920 at 300 ms.
  const std::vector<std::string> want = {
      "division 480 end 2400/2700000 notes 6 unreleased 2",
      "tempo 0/0 600000",
      "tempo 1920/2400000 300000",
      "meter 0/0 3/4",
      "meter 1920/2400000 6/8",
      "key 0/0 -3 minor",
      // The bank selected before the program change; a velocity of 0 ends
      // the first note; a second note-on on a sounding key ends the note
      // before; a second note-off finds nothing to end; the bank selected
      // later comes with the next program change; a note never released
      // ends at the file's end.
      "ch0 note 60 v100 p10 b130 0/0-240/300000",
      "ch0 note 64 v80 p10 b130 240/300000-480/600000",
      "ch0 note 64 v81 p10 b130 480/600000-600/750000",
      "ch0 note 67 v90 p20 b642 1200/1500000-2400/2700000 unreleased",
      // A quarter of the wheel up: 100 cents at 2 semitones, then 600 at
      // RPN 0's 12, 625 at 12 and 50 cents; Data Entry on the null RPN and
      // on an NRPN changes nothing; Reset All Controllers centres it.
      "ch0 bend 720/900000 12288 100",
      "ch0 bend 720/900000 12288 600",
      "ch0 bend 720/900000 12288 625",
      "ch0 bend 1000/1250000 8192 0",
      "ch0 volume 960/1200000 90",
      "ch0 expression 960/1200000 64",
      "ch0 expression 1000/1250000 127",
      // The drums: notes whose keys are the drums.
      "ch9 note 36 v110 p0 b0 1200/1500000-1260/1575000",
      "ch9 note 42 v99 p0 b0 1440/1800000-2400/2700000 unreleased",
  };
  EXPECT_EQ(lines_of(score_of_file(path)), want);
}

// The player tick a time falls in, as readings.h's hear counts them: tick
// t for a time in ((t - 1) / 70 s, t / 70 s], give or take 0.01 tick.
int player_tick(std::int64_t micros) {
  return static_cast<int>(std::ceil(micros * 70 / 1e6 - 0.01));
}

// midicsv's records of one kind on each channel, in file order: the
// record's tick and its two numbers after the channel.
std::map<int, std::vector<std::array<int, 3>>> records(const std::string& csv,
                                                       const std::string& type) {
  std::map<int, std::vector<std::array<int, 3>>> out;
  std::istringstream lines(csv);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) f.push_back(field);
    if (f.size() < 5 || f[2] != " " + type) continue;
    const int second = f.size() > 5 ? std::stoi(f[5]) : 0;
    out[std::stoi(f[3])].push_back({std::stoi(f[1]), std::stoi(f[4]), second});
  }
  return out;
}

// The score of a file our writer made holds what midicsv reads in it:
// every note-on (tick, key, velocity), bend and Expression at its MIDI
// tick, and as the tests' own reading of midicsv's text hears them, each
// note's end, program and bank at the player tick of its microseconds.
void expect_as_midicsv_reads(const std::string& path) {
  const std::string csv = testing::midicsv(path);
  ASSERT_FALSE(csv.empty()) << path;
  const Score s = score_of_file(path);
  const testing::Heard heard = testing::hear(csv);
  ASSERT_TRUE(heard.problems.empty()) << heard.problems.front();
  EXPECT_EQ(s.unreleased, 0u);
  EXPECT_EQ(s.notes, heard.notes.size());

  const auto ons = records(csv, "Note_on_c");
  const auto bends = records(csv, "Pitch_bend_c");
  const auto controls = records(csv, "Control_c");
  std::map<int, std::vector<testing::HeardNote>> heard_notes;
  for (const testing::HeardNote& n : heard.notes) heard_notes[n.channel].push_back(n);
  for (int c = 0; c < 16; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    const ScoreChannel& ch = s.channels[static_cast<std::size_t>(c)];
    std::vector<std::array<int, 3>> want_ons, got_ons;
    if (ons.count(c)) {
      for (const auto& r : ons.at(c))
        if (r[2] > 0) want_ons.push_back(r);
    }
    for (const ScoreNote& n : ch.notes)
      got_ons.push_back({static_cast<int>(n.on.tick), n.key, n.velocity});
    EXPECT_EQ(got_ons, want_ons);

    const auto& hn = heard_notes[c];
    ASSERT_EQ(ch.notes.size(), hn.size());
    for (std::size_t i = 0; i < hn.size(); ++i) {
      const ScoreNote& n = ch.notes[i];
      EXPECT_EQ(player_tick(n.on.micros), hn[i].on) << "note " << i;
      EXPECT_EQ(player_tick(n.off.micros), hn[i].off) << "note " << i;
      EXPECT_EQ(n.program, hn[i].program) << "note " << i;
      EXPECT_EQ(n.bank, hn[i].bank * 128) << "note " << i;
      EXPECT_TRUE(n.released);
    }

    std::vector<std::array<int, 3>> want_bends, got_bends;
    if (bends.count(c)) want_bends = bends.at(c);
    for (const ScoreBend& b : ch.bends) {
      got_bends.push_back({static_cast<int>(b.at.tick), b.value, 0});
      EXPECT_NEAR(b.cents, (b.value - 8192) * 200.0 / 8192, 1e-9) << "2 semitones, RPN 0";
    }
    EXPECT_EQ(got_bends, want_bends);

    std::vector<std::array<int, 3>> want_expression, got_expression;
    if (controls.count(c)) {
      for (const auto& r : controls.at(c))
        if (r[1] == kControlExpression) want_expression.push_back(r);
    }
    for (const ScoreLevel& e : ch.expression)
      got_expression.push_back({static_cast<int>(e.at.tick), kControlExpression, e.value});
    EXPECT_EQ(got_expression, want_expression);
  }
}

// Composed songs with what the full file says: bends, volume changes,
// programs, drums.
std::vector<std::pair<const char*, RixSong>> composed_songs() {
  RixSong bends_and_levels(2);
  bends_and_levels.define(0, testing::fm_voice()).define(1, testing::fm_voice(30, 2, 3));
  bends_and_levels.instrument(0, 0).instrument(1, 1).on(0, 60).on(1, 48);
  for (int p = 0x80; p <= 0xFF; p += 16) bends_and_levels.bend(0, p).volume(1, p / 2).wait(1);
  bends_and_levels.off(0).off(1).wait(1).instrument(0, 1).on(0, 55).wait(4).off(0).wait(1).end();
  return {{"bends and levels", bends_and_levels},
          {"two patches", testing::two_patches_song()},
          {"restrikes", testing::restrikes_song()},
          {"drums and a bend", testing::drums_and_a_bend_song()}};
}

TEST(MakeScore, OurFullFilesReadAsMidicsvReadsThem) {
  TempDir dir;
  for (const auto& [name, song] : composed_songs()) {
    for (const char* option : {"-f", "-s"}) {
      SCOPED_TRACE(std::string(name) + " " + option);
      ASSERT_TRUE(song.save(dir / "song.RIX"));
      ASSERT_EQ(testing::run_fmquill({option, "song.RIX"}, dir.path()).status, 0);
      expect_as_midicsv_reads(dir / "song.mid");
    }
  }
}

TEST(MakeScore, TheRealSongsFullFilesReadAsMidicsvReadsThem) {
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "the real songs are not in ../shared/testdata";
  TempDir dir;
  for (const char* song : {"RI051", "03B"}) {
    SCOPED_TRACE(song);
    const std::string out = dir / (std::string(song) + ".mid");
    ASSERT_EQ(testing::run_fmquill({"-f", data + "/" + song + ".RIX", out}, dir.path()).status, 0);
    expect_as_midicsv_reads(out);
  }
  // What doc/midi-files.md counts in RI051's full file.
  const Score s = score_of_file(dir / "RI051.mid");
  std::size_t expression = 0;
  for (const ScoreChannel& c : s.channels) expression += c.expression.size();
  EXPECT_EQ(s.notes, 588u);
  EXPECT_EQ(expression, 146u);
}

TEST(MakeScore, AFileReSavedMergedWithoutRunningStatusOrSplitReadsTheSame) {
  TempDir dir;
  std::vector<std::string> files;
  // csvmidi's file of two tracks, and our writer's full files (bends,
  // Expression, programs with their banks, drums, the song's beat).
  files.push_back(csvmidi_file(dir, "csv.mid",
                               "0, 0, Header, 1, 2, 96\n"
                               "1, 0, Start_track\n"
                               "1, 0, Tempo, 400000\n"
                               "1, 100, Tempo, 300000\n"
                               "1, 100, End_track\n"
                               "2, 0, Start_track\n"
                               "2, 0, Note_on_c, 3, 50, 60\n"
                               "2, 50, Note_on_c, 3, 54, 61\n"
                               "2, 150, Note_off_c, 3, 50, 0\n"
                               "2, 150, Pitch_bend_c, 3, 9000\n"
                               "2, 200, Note_off_c, 3, 54, 0\n"
                               "2, 210, End_track\n"
                               "0, 0, End_of_file\n"));
  const std::vector<std::pair<const char*, RixSong>> songs = composed_songs();
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const std::string name = "song" + std::to_string(i);
    ASSERT_TRUE(songs[i].second.save(dir / (name + ".RIX")));
    ASSERT_EQ(testing::run_fmquill({"-s", name + ".RIX"}, dir.path()).status, 0);
    files.push_back(dir / (name + ".mid"));
  }
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::vector<std::string> original = lines_of(score_of_file(path));
    for (const char* how : {"merge", "split"}) {
      SCOPED_TRACE(how);
      const std::string again = testing::mido_resaved(path, how);
      const MidiFile f = read_smf(testing::file_bytes(again).bytes);
      EXPECT_EQ(f.format, std::string(how) == "merge" ? 0 : 1);
      EXPECT_EQ(lines_of(make_score(f)), original);
    }
  }
}

TEST(MakeScore, AMillionNotesBuiltInMemory) {
  const MidiFile f = read_smf(testing::dense_smf(1'000'000));
  ASSERT_TRUE(f.ok());
  const Score s = make_score(f);
  EXPECT_EQ(s.notes, 1'000'000u);
  EXPECT_EQ(s.unreleased, 0u);
  ASSERT_EQ(s.channels[0].notes.size(), 1'000'000u);
  EXPECT_EQ(s.channels[0].notes.back().off.tick, 1'000'000);
}

}  // namespace
}  // namespace fmquill
