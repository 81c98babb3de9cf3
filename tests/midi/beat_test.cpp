// The song's own beat in the full file: songs composed at known times in
// the player's delay units, played by the real player, their grid, tempo,
// meter and downbeat found, and the real binary's files read back by
// midicsv (and MuseScore) to hold every note and bar line to the
// composer's time in seconds.
#include "midi/beat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "beat_corpus.h"
#include "capture/play.h"
#include "midi/translate.h"
#include "readings.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::RixSong;
using testing::TempDir;
using testing::Timeline;

constexpr double kUnitSeconds = 1.0 / 980;

// --- The player's clock ------------------------------------------------------

// The player consumes 14 delay units a tick and carries the remainder:
// an event u units into the song plays in tick ceil(u / 14). Each event
// here is a key press of its own (a press and release in one tick still
// is a note), at unit times around the tick's edges and far from them.
TEST(Beat, AnEventPlaysInTheTickItsUnitTimeRoundsUpTo) {
  const long times[] = {0,   1,   13,  14,  15,   27,   28,   29,   150,  300,
                        301, 364, 699, 700, 1000, 1001, 4199, 4200, 4201, 9999};
  Timeline score(1);
  for (std::size_t i = 0; i < std::size(times); ++i) {
    score.note(static_cast<int>(i % 9), 60 + static_cast<int>(i), times[i], 1);
  }
  FullSong full;
  const std::vector<std::uint8_t> bytes = score.song(140).bytes();
  ASSERT_EQ(full_song(song_bytes(bytes), full), kConverted);
  std::vector<std::int32_t> ons;
  for (const FullEv& ev : full.events) {
    if (ev.kind == FullEv::kNoteOn) ons.push_back(ev.tick);
  }
  ASSERT_EQ(ons.size(), std::size(times));
  for (std::size_t i = 0; i < std::size(times); ++i) {
    SCOPED_TRACE(times[i]);
    EXPECT_EQ(ons[i], (times[i] + 13) / 14);
  }
}

// --- Composed songs ----------------------------------------------------------

// Note lengths of a quarter of q units.
struct Lengths {
  long q, e, h;
  explicit Lengths(long quarter) : q(quarter), e(quarter / 2), h(2 * quarter) {}
};

// Four bars to a phrase of 4/4 from start: a bass of half notes on each
// downbeat and beat 3, a tune of quarters and eighths, an inner voice on
// the off beats.
void four_four_bars(Timeline& s, long start, long quarter, int bars) {
  const Lengths l(quarter);
  const int tune[8] = {0, 2, 4, 5, 7, 5, 4, 2};
  for (int b = 0; b < bars; ++b) {
    const long t = start + b * 4 * l.q;
    s.note(2, 36 + (b % 2) * 5, t, l.h);
    s.note(2, 43, t + l.h, l.h);
    const long rhythm[][2] = {
        {0, l.q}, {l.q, l.q}, {2 * l.q, l.e}, {2 * l.q + l.e, l.e}, {3 * l.q, l.q}};
    for (int i = 0; i < 5; ++i) {
      s.note(0, 60 + tune[(b + i) % 8], t + rhythm[i][0], rhythm[i][1]);
    }
    s.note(1, 55, t + l.q, l.e);
    s.note(1, 55, t + 3 * l.q, l.e);
  }
}

RixSong four_four(long quarter, long pickup = 0) {
  Timeline s(1);
  if (pickup != 0) s.note(0, 67, 0, pickup);
  four_four_bars(s, pickup, quarter, 8);
  return s.song(quarter / 14);
}

// 3/4 after a pickup of one quarter (two eighths): a dotted half in the
// bass each bar, a tune of a dotted quarter and eighth or of quarters.
RixSong three_four(long quarter) {
  const Lengths l(quarter);
  Timeline s(1);
  s.note(0, 60, 0, l.e);
  s.note(0, 62, l.e, l.e);
  for (int b = 0; b < 8; ++b) {
    const long t = l.q + b * 3 * l.q;
    s.note(2, 38 + (b % 3) * 2, t, 3 * l.q);
    if (b % 2 == 0) {
      s.note(0, 64, t, l.q + l.e);
      s.note(0, 65, t + l.q + l.e, l.e);
      s.note(0, 67, t + 2 * l.q, l.q);
    } else {
      s.note(0, 65, t, l.q);
      s.note(0, 64, t + l.q, l.q);
      s.note(0, 62, t + 2 * l.q, l.e);
      s.note(0, 60, t + 2 * l.q + l.e, l.e);
    }
    s.note(1, 57, t + l.q, l.e);
    s.note(1, 59, t + 2 * l.q, l.e);
  }
  return s.song(l.q / 14);
}

// 6/8 on an eighth of e units: a bass held through each bar, a tune of a
// quarter and an eighth twice, or of eighths.
RixSong six_eight(long e) {
  Timeline s(1);
  for (int b = 0; b < 8; ++b) {
    const long t = b * 6 * e;
    s.note(2, 40 + (b % 2) * 7, t, 6 * e);
    if (b % 2 == 0) {
      s.note(0, 64, t, 2 * e);
      s.note(0, 66, t + 2 * e, e);
      s.note(0, 67, t + 3 * e, 2 * e);
      s.note(0, 69, t + 5 * e, e);
    } else {
      s.note(0, 71, t, e);
      s.note(0, 69, t + e, e);
      s.note(0, 67, t + 2 * e, e);
      s.note(0, 66, t + 3 * e, 3 * e);
    }
    s.note(1, 52, t + 3 * e, e);
  }
  return s.song(e / 14);
}

// A waltz after a pickup of one quarter: the bass holds a dotted half on
// every downbeat, chords on beats 2 and 3, a tune of quarters on every
// beat. Summed note by note, the accents on the downbeats (32) pass
// those on the other beats (24 and 25, the pickup's) by less than a
// fifth of an even spread; the bass's long notes tell them all the same.
RixSong waltz_after_pickup(long quarter) {
  Timeline s(1);
  s.note(0, 67, 0, quarter);
  for (int b = 0; b < 8; ++b) {
    const long t = quarter + b * 3 * quarter;
    s.note(2, 38 + (b % 4) * 2, t, 3 * quarter);
    for (int beat = 0; beat < 3; ++beat) {
      s.note(0, 64 + (b + beat) % 5, t + beat * quarter, quarter);
      if (beat != 0) {
        s.note(1, 55, t + beat * quarter, quarter);
        s.note(3, 59, t + beat * quarter, quarter);
      }
    }
  }
  return s.song(quarter / 14);
}

// A fast 3/4, a quarter every 12 ticks (350 a minute): the bass and
// chords on each downbeat, a tune of quarters and eighths.
RixSong fast_three_four() {
  constexpr long q = 12 * 14;
  Timeline s(1);
  for (int b = 0; b < 16; ++b) {
    const long t = b * 3 * q;
    s.note(2, 36 + (b % 4) * 2, t, q);
    s.note(1, 55, t, q);
    s.note(3, 59, t, q);
    s.note(0, 72 - b % 5, t, q);
    s.note(0, 67, t + q, q / 2);
    s.note(0, 69, t + q + q / 2, q / 2);
    s.note(0, 71, t + 2 * q, q);
  }
  s.note(2, 36, 48 * q, 3 * q);
  return s.song(q / 14);
}

// Bars of beats compound beats (three eighths of e units), a pickup of
// pickup eighths: the bass on each downbeat a dotted quarter, a tune of
// a dotted quarter then eighths.
RixSong compound(int beats, long e, int pickup) {
  Timeline s(1);
  for (int i = 0; i < pickup; ++i) s.note(0, 67 + i, i * e, e);
  for (int b = 0; b < 8; ++b) {
    const long t = pickup * e + b * beats * 3 * e;
    s.note(2, 40 + (b % 3) * 2, t, 3 * e);
    s.note(0, 64 + b % 3, t, 3 * e);
    for (int i = 3; i < 3 * beats; ++i) s.note(0, 60 + i % 7, t + i * e, e);
  }
  s.note(2, 40, pickup * e + 8 * beats * 3 * e, 3 * e);
  return s.song(e / 14);
}

// Slow 4/4, a quarter of 620 units (95 a minute), on a grid of eighths:
// the bass holds the bar, chords on each beat, a tune of a half note and
// eighths, after a pickup of three quarters.
RixSong slow_four_four() {
  constexpr long q = 620, e = q / 2;
  Timeline s(1);
  for (int i = 0; i < 6; ++i) s.note(0, 60 + i, i * e, e);
  for (int b = 0; b < 8; ++b) {
    const long t = 3 * q + b * 4 * q;
    s.note(2, 36 + (b % 3) * 2, t, 4 * q);
    for (int beat = 0; beat < 4; ++beat) s.note(1, 55, t + beat * q, e);
    s.note(0, 67, t, 2 * q);
    for (int i = 4; i < 8; ++i) s.note(0, 60 + i, t + i * e, e);
  }
  s.note(2, 36, 3 * q + 32 * q, q);
  return s.song(q / 14);
}

// An eighth before sixteen equal quarters on one channel: nothing tells
// where a bar starts, and the first note is off the beat.
RixSong even_quarters_after_an_eighth() {
  Timeline s(1);
  s.note(0, 60, 0, 150);
  for (int i = 0; i < 16; ++i) s.note(0, 62 + i % 5, 150 + 300 * i, 300);
  return s.song(20);
}

// Eight bars of 4/4 at one quarter, then eight at another.
RixSong tempo_change(long first, long second) {
  Timeline s(1);
  four_four_bars(s, 0, first, 8);
  four_four_bars(s, 8 * 4 * first, second, 8);
  return s.song(second / 14);
}

// 4/4 with triplet eighths on beat 3 of every other bar.
RixSong triplets(long quarter) {
  Timeline s(1);
  four_four_bars(s, 0, quarter, 8);
  for (int b = 0; b < 8; b += 2) {
    for (int i = 0; i < 3; ++i)
      s.note(3, 72 + i, b * 4 * quarter + 2 * quarter + i * quarter / 3, quarter / 3);
  }
  return s.song(quarter / 14);
}

// Notes that come ever sooner, as 03B's do.
RixSong accelerando() {
  Timeline s(1);
  long t = 0;
  for (int i = 0; i < 40; ++i) {
    const long gap = 300 - 6 * i;
    s.note(i % 3, 60 + i % 12, t, gap / 2);
    t += gap;
  }
  return s.song(20);
}

// Notes at random gaps.
RixSong random_gaps() {
  Timeline s(1);
  unsigned seed = 12345;
  long t = 0;
  for (int i = 0; i < 60; ++i) {
    seed = seed * 1103515245u + 12345u;
    const long gap = 40 + static_cast<long>(seed >> 16) % 400;
    s.note(i % 4, 50 + i % 20, t, gap);
    t += gap;
  }
  return s.song(20);
}

// --- Reading a file back -----------------------------------------------------

// A MIDI file as midicsv prints it, with its own clock: the time of each
// MIDI tick through the division and tempi, its note-ons, and its bar
// lines from the time signatures.
struct FileTimes {
  long division = 0;
  std::vector<std::pair<long, long>> tempi;  // (tick, us a quarter)
  std::vector<std::pair<long, long>> bars;   // (tick, ticks a bar) of each time signature
  std::vector<std::pair<long, std::string>> signatures;  // (tick, "n/d")
  struct On {
    double seconds;
    int channel, note;
  };
  std::vector<On> ons;
  long last_tick = 0;

  double seconds(long tick) const {
    double s = 0;
    long at = 0, tempo = 500000;
    for (const auto& [t, us] : tempi) {
      if (t > tick) break;
      s += (t - at) * static_cast<double>(tempo) / division / 1e6;
      at = t;
      tempo = us;
    }
    return s + (tick - at) * static_cast<double>(tempo) / division / 1e6;
  }

  // The bar lines up to the last event, in seconds.
  std::vector<double> bar_lines() const {
    std::vector<double> out;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const long end = i + 1 < bars.size() ? bars[i + 1].first : last_tick;
      for (long t = bars[i].first; t < end || (i + 1 == bars.size() && t == end);
           t += bars[i].second) {
        out.push_back(seconds(t));
      }
    }
    return out;
  }
};

FileTimes read_times(const std::string& csv) {
  FileTimes f;
  std::istringstream lines(csv);
  std::string line;
  std::map<int, int> voice_of_track;  // the chip channel a track's name says
  while (std::getline(lines, line)) {
    std::vector<std::string> v;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ','))
      v.push_back(field.substr(field.find_first_not_of(' ')));
    if (v.size() < 3) continue;
    const long tick = std::stol(v[1]);
    f.last_tick = std::max(f.last_tick, tick);
    if (v[2] == "Header") f.division = std::stol(v[5]);
    if (v[2] == "Tempo") f.tempi.emplace_back(tick, std::stol(v[3]));
    if (v[2] == "Time_signature") {
      const long num = std::stol(v[3]), den = 1L << std::stol(v[4]);
      f.bars.emplace_back(tick, num * 4 * f.division / den);
      f.signatures.emplace_back(tick, v[3] + "/" + std::to_string(den));
    }
    if (testing::voice_in_title(line) >= 0)
      voice_of_track[std::stoi(v[0])] = testing::voice_in_title(line);
    if (v[2] == "Note_on_c" && std::stol(v[5]) > 0) {
      const auto voice = voice_of_track.find(std::stoi(v[0]));
      f.ons.push_back(
          {0, voice != voice_of_track.end() ? voice->second : std::stoi(v[3]), std::stoi(v[4])});
      f.ons.back().seconds = static_cast<double>(tick);  // in ticks until the tempi are known
    }
  }
  for (FileTimes::On& o : f.ons) o.seconds = f.seconds(static_cast<long>(o.seconds));
  return f;
}

// What a stretch of a song is, as composed.
struct Stretch {
  long quarter;  // units
  int numerator, denominator;
  int grid;     // the grid's note value: 8 for eighths
  long pickup;  // units before the first bar line
  int first_tick;
  long start;  // units
  long bar;    // units a bar
  int bars;    // bar lines from the first downbeat
};

struct Case {
  const char* name;
  std::vector<std::uint8_t> song;
  std::vector<Stretch> stretches;  // none: no steady beat
  const char* line;                // -v's first beat line
};

std::vector<Case> cases() {
  return {
      {"4/4 on a grid of 150 units (21.43 ticks), as RI051",
       four_four(300).bytes(),
       {{300, 4, 4, 8, 0, 0, 0, 1200, 9}},
       "  beat: quarter 300 units (196.0/min), 4/4, grid 1/8, from tick 0\n"},
      {"4/4 on a grid of whole ticks (364 units, 26 ticks)",
       four_four(364).bytes(),
       {{364, 4, 4, 8, 0, 0, 0, 1456, 9}},
       "  beat: quarter 364 units (161.5/min), 4/4, grid 1/8, from tick 0\n"},
      {"4/4 after a pickup of an eighth",
       four_four(300, 150).bytes(),
       {{300, 4, 4, 8, 150, 0, 0, 1200, 9}},
       "  beat: quarter 300 units (196.0/min), 4/4, grid 1/8, pickup 1/8, from tick 0\n"},
      {"3/4 after a pickup of a quarter",
       three_four(330).bytes(),
       {{330, 3, 4, 8, 330, 0, 0, 990, 9}},
       "  beat: quarter 330 units (178.2/min), 3/4, grid 1/8, pickup 1/4, from tick 0\n"},
      {"6/8 on an eighth of 196 units",
       six_eight(196).bytes(),
       {{392, 6, 8, 8, 0, 0, 0, 1176, 9}},
       "  beat: quarter 392 units (150.0/min), 6/8, grid 1/8, from tick 0\n"},
      {"4/4 at 300 units a quarter, then at 250",
       tempo_change(300, 250).bytes(),
       {{300, 4, 4, 8, 0, 0, 0, 1200, 8}, {250, 4, 4, 8, 0, 686, 9600, 1000, 9}},
       "  beat: quarter 300 units (196.0/min), 4/4, grid 1/8, from tick 0\n"},
      {"4/4 with triplet eighths",
       triplets(300).bytes(),
       {{300, 4, 4, 24, 0, 0, 0, 1200, 9}},
       "  beat: quarter 300 units (196.0/min), 4/4, grid 1/24, from tick 0\n"},
      {"a waltz after a pickup of a quarter, its bass a dotted half on each downbeat",
       waltz_after_pickup(330).bytes(),
       {{330, 3, 4, 4, 330, 0, 0, 990, 9}},
       "  beat: quarter 330 units (178.2/min), 3/4, grid 1/4, pickup 1/4, from tick 0\n"},
      {"a fast 3/4, a quarter every 12 ticks",
       fast_three_four().bytes(),
       {{168, 3, 4, 8, 0, 0, 0, 504, 17}},
       "  beat: quarter 168 units (350.0/min), 3/4, grid 1/8, from tick 0\n"},
      {"9/8 after a pickup of an eighth",
       compound(3, 180, 1).bytes(),
       {{360, 9, 8, 8, 180, 0, 0, 1620, 9}},
       "  beat: quarter 360 units (163.3/min), 9/8, grid 1/8, pickup 1/8, from tick 0\n"},
      {"12/8 on an eighth of 210 units",
       compound(4, 210, 0).bytes(),
       {{420, 12, 8, 8, 0, 0, 0, 2520, 9}},
       "  beat: quarter 420 units (140.0/min), 12/8, grid 1/8, from tick 0\n"},
      {"slow 4/4 after a pickup of three quarters",
       slow_four_four().bytes(),
       {{620, 4, 4, 8, 1860, 0, 0, 2480, 9}},
       "  beat: quarter 620 units (94.8/min), 4/4, grid 1/8, pickup 3/4, from tick 0\n"},
      {"equal quarters after an eighth: the bar lines from the first beat",
       even_quarters_after_an_eighth().bytes(),
       {{300, 4, 4, 8, 150, 0, 0, 1200, 4}},
       "  beat: quarter 300 units (196.0/min), 4/4, grid 1/8, pickup 1/8, downbeat untold (bar "
       "lines from the first beat), from tick 0\n"},
      {"ever sooner, as 03B",
       accelerando().bytes(),
       {},
       "  beat: no steady beat, the notes keep their ticks\n"},
      {"random gaps",
       random_gaps().bytes(),
       {},
       "  beat: no steady beat, the notes keep their ticks\n"},
  };
}

// The composer's note starts, in units, from the song's own events: the
// sum of the delays before each key press.
std::vector<std::pair<long, int>> composed_starts(const std::vector<std::uint8_t>& b) {
  const std::size_t mus = b[12] | b[13] << 8;
  std::vector<std::pair<long, int>> out;
  long units = 0;
  for (std::size_t i = mus; i + 1 < b.size() && b[i + 1] != 0x80; i += 2) {
    const int param = b[i], ctrl = b[i + 1];
    if ((ctrl & 0xF0) == 0xC0 && param != 0) out.emplace_back(units, ctrl & 0x0F);
    if ((ctrl & 0xF0) != 0x90 && (ctrl & 0xF0) != 0xA0 && (ctrl & 0xF0) != 0xB0 &&
        (ctrl & 0xF0) != 0xC0) {
      units += ctrl * 256 + param;
    }
  }
  return out;
}

// Quarters from the song's start to unit time u, through the stretches:
// each rounds its tempo to the microsecond, half a microsecond at most.
double quarters_until(const std::vector<Stretch>& st, long u) {
  double q = 0;
  for (std::size_t i = 0; i < st.size(); ++i) {
    const long end = i + 1 < st.size() ? std::min(u, st[i + 1].start) : u;
    if (end > st[i].start) q += static_cast<double>(end - st[i].start) / st[i].quarter;
  }
  return q;
}

// The finder's answer for c, and the binary's file of it, every note and
// bar line held to the composer's time.
void expect_on_its_beat(const Case& c) {
  {
    SCOPED_TRACE(c.name);
    // The finder, on the capture.
    FullSong full;
    ASSERT_EQ(full_song(song_bytes(c.song), full), kConverted);
    const Beat beat = find_beat(full);
    ASSERT_EQ(beat.stretches.size(), c.stretches.size());
    for (std::size_t i = 0; i < c.stretches.size(); ++i) {
      SCOPED_TRACE(i);
      const BeatStretch& got = beat.stretches[i];
      const Stretch& want = c.stretches[i];
      EXPECT_EQ(got.quarter(), want.quarter);
      EXPECT_EQ(got.numerator, want.numerator);
      EXPECT_EQ(got.denominator, want.denominator);
      EXPECT_EQ(4 * got.steps_per_quarter, want.grid);
      EXPECT_EQ(got.downbeat * got.step, want.pickup);
      EXPECT_EQ(got.first_tick, want.first_tick);
      EXPECT_EQ(got.anchor, want.start);
    }

    // The binary, as a user runs it, and its file read back by midicsv.
    TempDir dir;
    testing::write_file(dir / "x.RIX", std::string(c.song.begin(), c.song.end()));
    const auto r = testing::run_fmquill({"-v", "-f", "x.RIX"}, dir.path());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1, std::string(c.line).size()), c.line);
    FileTimes file = read_times(testing::midicsv(dir / "x.mid"));
    // Notes of one time in channel order, in the file as composed.
    std::sort(file.ons.begin(), file.ons.end(), [](const FileTimes::On& a, const FileTimes::On& b) {
      return a.seconds != b.seconds ? a.seconds < b.seconds : a.channel < b.channel;
    });
    std::vector<std::pair<long, int>> starts = composed_starts(c.song);
    std::sort(starts.begin(), starts.end());
    ASSERT_EQ(file.ons.size(), starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const long u = starts[i].first;
      const double chip = std::ceil(u / 14.0) / 70;  // where the chip played it
      const double got = file.ons[i].seconds;
      EXPECT_EQ(file.ons[i].channel, starts[i].second) << i;
      if (c.stretches.empty()) {
        // No beat: the note at its tick, as the plain file's clock says.
        EXPECT_NEAR(got, chip, 1e-5) << "note " << i;
        continue;
      }
      // At the composer's time, but for the tempo's rounding to the
      // microsecond, and so less than a tick before the chip played it.
      const double bound = 0.5e-6 * (quarters_until(c.stretches, u) + 1);
      EXPECT_NEAR(got, u * kUnitSeconds, bound) << "note " << i << " at " << u << " units";
      EXPECT_GT(got, chip - 1.0 / 70) << "note " << i;
      EXPECT_LE(got, chip + bound) << "note " << i;
    }
    if (c.stretches.empty()) {
      EXPECT_EQ(file.division, 96);
      EXPECT_TRUE(file.bars.empty());
      return;
    }
    // The bar lines: the start, the pickup's end, then a bar at a time.
    std::vector<double> want;
    for (const Stretch& s : c.stretches) {
      if (s.pickup != 0) want.push_back(s.start * kUnitSeconds);
      for (int b = 0; b < s.bars; ++b)
        want.push_back((s.start + s.pickup + b * s.bar) * kUnitSeconds);
    }
    const std::vector<double> got = file.bar_lines();
    ASSERT_GE(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(got[i], want[i], 1e-4) << "bar line " << i;
    }
    const Stretch& first = c.stretches.front();
    ASSERT_FALSE(file.tempi.empty());
    EXPECT_EQ(file.tempi.front().first, 0);
    EXPECT_EQ(file.tempi.front().second, std::lround(first.quarter * 1e6 / 980));
    EXPECT_EQ(file.signatures.back().second, std::to_string(c.stretches.back().numerator) + "/" +
                                                 std::to_string(c.stretches.back().denominator));
  }
}

TEST(Beat, ComposedSongsComeOutInTheirTempoMeterAndBars) {
  for (const Case& c : cases()) expect_on_its_beat(c);
}

// --- The finder's limits, on the smallest songs that show them ---------------

// n notes (or, on drums, hits) gap units apart.
RixSong even_notes(int n, long gap) {
  Timeline s(1);
  for (int i = 0; i < n; ++i) s.note(0, 60 + i % 5, i * gap, gap / 2);
  return s.song(gap);
}

// Rhythm mode's bass drum and snare taking turns, gap units apart.
RixSong drums_taking_turns(int hits, long gap) {
  RixSong s(1);
  s.rhythm_mode().define(0, testing::struck_voice(10, 6, 8, 7, 8));
  for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
  for (int i = 0; i < hits; ++i) s.drum(i % 2 == 0 ? kBassDrum : kSnare).wait_units(gap);
  return s.end();
}

// Notes at these ticks, each a tick long.
RixSong notes_at(const std::vector<long>& ticks) {
  Timeline s(1);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    s.note(static_cast<int>(i % 3), 60 + static_cast<int>(i % 7), 14 * ticks[i], 14);
  }
  return s.song(14);
}

// The first 13 of these 41 onsets fit a grid of 125 units, and all 41 one
// of 27: 12 x log2(125/14) and 40 x log2(27/14) are the same evidence to
// the last of the finder's bits, and no other step reaches it. Steps that
// do not divide each other are no finer and coarser notes of one grid;
// the tie goes to the coarser, which explains too few for a beat.
const std::vector<long> kTiedTicks = {0,   18,  27,  45,  54,  72,  99,  134, 161, 170, 188,
                                      215, 224, 228, 230, 234, 249, 257, 265, 267, 272, 276,
                                      278, 280, 282, 292, 294, 299, 305, 309, 321, 323, 324,
                                      334, 338, 344, 351, 353, 363, 369, 371};

// n onsets on one grid of g units are (n - 1) log2(g / 14) bits of
// evidence (the first onset only sets where the grid starts), and a beat
// needs 32: eight notes 300 units apart are 7 x 4.42, nine are 8 x 4.42.
// A level of the beat groups three of the one below only where that
// gathers the notes clearly better than two: 25 equal eighths gather
// 9 in three against 13 in two, 27 to 26 taken times their groups, which
// is no clear case. Nor are 19 (7 against 10, 21 to 20) or 40 (14
// against 20, 42 to 40), a twentieth apart to the note; grouped in three,
// those eighths would stay so, dotted quarters of 6/8: above the 19's
// the level of the beat gathers three again (nine eighths, no six to read
// as three twos), and in the 40's six the twos gather one note short of
// twice the threes. Drums are onsets as notes are, each drum's hit of
// whatever sound.
TEST(Beat, TheSmallestSongsThatShowTheFindersLimits) {
  struct Small {
    const char* name;
    RixSong song;
    int quarter;  // 0: no beat
    int numerator, denominator;
  };
  const Small cases[] = {
      {"eight notes 300 units apart", even_notes(8, 300), 0, 0, 0},
      {"nine notes 300 units apart", even_notes(9, 300), 300, 4, 4},
      {"25 equal eighths of 150 units", even_notes(25, 150), 300, 4, 4},
      {"19 equal eighths of 165 units", even_notes(19, 165), 330, 4, 4},
      {"40 equal eighths of 150 units", even_notes(40, 150), 300, 4, 4},
      {"bass drum and snare taking turns every 300 units", drums_taking_turns(16, 300), 300, 4, 4},
      {"a tie of evidence between 125 units and 27", notes_at(kTiedTicks), 0, 0, 0},
  };
  for (const Small& c : cases) {
    SCOPED_TRACE(c.name);
    FullSong full;
    const std::vector<std::uint8_t> bytes = c.song.bytes();
    ASSERT_EQ(full_song(song_bytes(bytes), full), kConverted);
    const Beat beat = find_beat(full);
    if (c.quarter == 0) {
      EXPECT_FALSE(beat.found()) << describe_beat(beat);
      continue;
    }
    ASSERT_EQ(beat.stretches.size(), 1u) << describe_beat(beat);
    const BeatStretch& s = beat.stretches.front();
    EXPECT_EQ(s.quarter(), c.quarter);
    EXPECT_EQ(int{s.numerator}, c.numerator);
    EXPECT_EQ(int{s.denominator}, c.denominator);
  }
}

// RI051 keeps to a grid of 150 units, eighths of a quarter of 300 (196 a
// minute), in 32 bars of 4/4; 03B speeds up through its length.
TEST(Beat, TheRealSongs) {
  const std::string dir = testing::testdata_dir();
  if (dir.empty()) GTEST_SKIP() << "no shared test data beside the project";
  const auto bytes = [&](const char* name) {
    const std::string b = testing::read_file(dir + "/" + name);
    return std::vector<std::uint8_t>(b.begin(), b.end());
  };
  expect_on_its_beat({"RI051",
                      bytes("RI051.RIX"),
                      {{300, 4, 4, 8, 0, 0, 0, 1200, 32}},
                      "  beat: quarter 300 units (196.0/min), 4/4, grid 1/8, from tick 0\n"});
  expect_on_its_beat(
      {"03B", bytes("03B.RIX"), {}, "  beat: no steady beat, the notes keep their ticks\n"});
  // Every note of RI051 on its eighth: a multiple of half the division.
  TempDir out;
  ASSERT_EQ(testing::run_fmquill({"-f", dir + "/RI051.RIX", out / "x.mid"}, out.path()).status, 0);
  std::istringstream csv(testing::midicsv(out / "x.mid"));
  std::string line;
  long division = 0, notes = 0;
  while (std::getline(csv, line)) {
    if (line.find("Header") != std::string::npos)
      division = std::stol(line.substr(line.rfind(',') + 1));
    if (line.find("Note_on_c") == std::string::npos) continue;
    ++notes;
    EXPECT_EQ(std::stol(line.substr(line.find(',') + 1)) % (division / 2), 0) << line;
  }
  EXPECT_EQ(notes, 588);
}

// A song of 93,000 quarters, nearly the tick cap: the tempo's rounding
// (306,122 us for 306,122.449) would add up to 42 ms by its end, a third
// of an eighth; the other rounding takes over whenever the file is half
// a millisecond off, so no note strays further.
TEST(Beat, ALongSongNeverDriftsFromItsComposersTime) {
  constexpr long kQuarters = 93'000;
  RixSong song;
  song.instrument(0, 0);
  for (long i = 0; i < kQuarters; ++i) {
    song.on(0, 60 + static_cast<int>(i % 12)).wait_units(150).off(0).wait_units(150);
  }
  const std::vector<std::uint8_t> bytes = song.wait(10).end().bytes();
  TempDir dir;
  testing::write_file(dir / "x.RIX", std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(testing::run_fmquill({"-f", "x.RIX"}, dir.path()).status, 0);
  const FileTimes file = read_times(testing::midicsv(dir / "x.mid"));
  ASSERT_EQ(file.ons.size(), static_cast<std::size_t>(kQuarters));
  double worst = 0;
  for (long i = 0; i < kQuarters; ++i) {
    const long u = 300 * i;
    const double got = file.ons[static_cast<std::size_t>(i)].seconds;
    worst = std::max(worst, std::fabs(got - u * kUnitSeconds));
    EXPECT_GT(got, std::ceil(u / 14.0) / 70 - 1.0 / 70) << i;
  }
  EXPECT_LE(worst, 0.00051);
  ASSERT_GT(file.tempi.size(), 1u);
  for (const auto& [tick, us] : file.tempi) {
    EXPECT_TRUE(us == 306122 || us == 306123) << us << " at " << tick;
  }
}

// Forty songs of every common meter, composed at random (a seed the
// finder's rules were not tuned on: they were on the corpora of seeds 1
// to 10), each as the real binary writes it and midicsv reads it back:
// its meter the composer's (2/4 may be written 4/4, 12/8 as 6/8), and
// every bar line up to the song's last downbeat (but the pickup's start)
// within 1.5 ms of one of its downbeats; where the meters are the same,
// every downbeat within 1.5 ms of a bar line.
TEST(Beat, HeldOutSongsOfEveryCommonMeterHaveTheirBarLinesOnTheirDownbeats) {
  constexpr unsigned kHeldOut = 8086;
  constexpr double kTolerance = 0.0015;
  TempDir dir;
  for (const testing::CorpusSong& c : testing::beat_corpus(kHeldOut, 40)) {
    SCOPED_TRACE(c.name);
    const testing::Judgement j = testing::judge(c);
    EXPECT_TRUE(j.meter) << j.found << j.line;
    ASSERT_TRUE(c.song.save(dir / "x.RIX"));
    ASSERT_EQ(testing::run_fmquill({"-f", "x.RIX"}, dir.path()).status, 0);
    const FileTimes file = read_times(testing::midicsv(dir / "x.mid"));
    const double bar = c.bar * kUnitSeconds, first = c.pickup * kUnitSeconds;
    const double last = c.end * kUnitSeconds + kTolerance;
    std::vector<double> lines;
    for (const double t : file.bar_lines()) {
      if (t <= last && (c.pickup == 0 || t > 0)) lines.push_back(t);
    }
    ASSERT_FALSE(lines.empty()) << j.line;
    for (const double t : lines) {
      const double k = std::round((t - first) / bar);
      EXPECT_NEAR(t, first + k * bar, kTolerance) << "bar line at " << t << " s; " << j.line;
    }
    if (j.found != std::to_string(c.numerator) + "/" + std::to_string(c.denominator)) continue;
    for (long d = c.pickup; d <= c.end; d += c.bar) {
      const double want = d * kUnitSeconds;
      const auto near = std::min_element(lines.begin(), lines.end(), [&](double a, double b) {
        return std::fabs(a - want) < std::fabs(b - want);
      });
      EXPECT_NEAR(*near, want, kTolerance) << "downbeat at " << want << " s; " << j.line;
    }
  }
}

// What MuseScore makes of a file: the time signatures of the first part
// in order, its measures, and the first tempo.
struct Score {
  std::vector<std::string> signatures;
  int measures = 0;
  bool pickup = false;  // the first measure an upbeat, numbered 0
  int tempo = 0;
};

Score musescore_import(const TempDir& dir, const std::string& midi) {
  Score out;
  // Offscreen, with a home of its own, so that nothing of the user's
  // settings or display reaches it; timed out rather than waited for.
  const auto r = testing::run("/usr/bin/env", {"QT_QPA_PLATFORM=offscreen", "HOME=" + dir.path(),
                                               "XDG_RUNTIME_DIR=" + dir.path(), "timeout", "300",
                                               "mscore3", "-o", dir / "x.musicxml", midi});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string xml = testing::read_file(dir / "x.musicxml");
  const std::size_t part_end = xml.find("</part>");
  for (std::size_t at = xml.find("<measure"); at < part_end; at = xml.find("<measure", at + 1)) {
    ++out.measures;
  }
  for (std::size_t at = xml.find("<beats>"); at < part_end; at = xml.find("<beats>", at + 1)) {
    const std::size_t type = xml.find("<beat-type>", at);
    out.signatures.push_back(std::to_string(std::stoi(xml.substr(at + 7))) + "/" +
                             std::to_string(std::stoi(xml.substr(type + 11))));
  }
  out.pickup = xml.find("<measure number=\"0\" implicit=\"yes\"") < part_end;
  const std::size_t tempo = xml.find("<per-minute>");
  if (tempo != std::string::npos) out.tempo = std::stoi(xml.substr(tempo + 12));
  return out;
}

// MuseScore 3 reads the files in their meters and tempi, with their bar
// counts and the pickup as an upbeat.
TEST(Beat, MuseScoreImportsTheFilesInTheirMeters) {
  if (!testing::exists("/usr/bin/mscore3")) GTEST_SKIP() << "MuseScore 3 is not installed";
  struct Song {
    const char* name;
    std::string path;  // empty: composed
    RixSong song;
    std::vector<std::string> signatures;
    int measures;  // the upbeat among them
    bool pickup;
    int tempo;
  };
  const std::string data = testing::testdata_dir();
  std::vector<Song> songs = {
      {"3/4 after a pickup", "", three_four(330), {"3/4"}, 9, true, 178},
      {"6/8", "", six_eight(196), {"6/8"}, 8, false, 150},
      {"a waltz after a pickup", "", waltz_after_pickup(330), {"3/4"}, 9, true, 178},
      {"a fast 3/4", "", fast_three_four(), {"3/4"}, 17, false, 350},
      {"9/8 after a pickup", "", compound(3, 180, 1), {"9/8"}, 10, true, 163},
      {"12/8", "", compound(4, 210, 0), {"12/8"}, 9, false, 140},
      {"slow 4/4 after a pickup", "", slow_four_four(), {"4/4"}, 10, true, 95},
  };
  if (!data.empty()) {
    songs.push_back({"RI051", data + "/RI051.RIX", RixSong(), {"4/4"}, 32, false, 196});
  }
  for (const Song& s : songs) {
    SCOPED_TRACE(s.name);
    TempDir dir;
    std::string song = s.path;
    if (song.empty()) {
      song = dir / "x.RIX";
      ASSERT_TRUE(s.song.save(song));
    }
    ASSERT_EQ(testing::run_fmquill({"-f", song, dir / "x.mid"}, dir.path()).status, 0);
    const Score score = musescore_import(dir, dir / "x.mid");
    EXPECT_EQ(score.signatures, s.signatures);
    EXPECT_EQ(score.measures, s.measures);
    EXPECT_EQ(score.pickup, s.pickup);
    EXPECT_EQ(score.tempo, s.tempo);
  }
}

}  // namespace
}  // namespace fmquill
