// Songs of every common meter, composed at random for judging the beat
// finder on music it was not tuned on: 2/4, 3/4, 4/4, 6/8, 9/8 and 12/8,
// slow and fast, with and without a pickup, a bass, chords and a tune of
// random note lengths, some with drums in rhythm mode, each on
// instrument records of the real songs when they are there. Each song
// says what its composer wrote: its meter, its beat, its bar and where
// its first downbeat falls, in the player's delay units.
#ifndef FMQUILL_TESTS_BEAT_CORPUS_H
#define FMQUILL_TESTS_BEAT_CORPUS_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "capture/play.h"
#include "midi/beat.h"
#include "midi/translate.h"
#include "real_records.h"
#include "rix_song.h"

namespace fmquill::testing {

struct CorpusSong {
  std::string name;  // what it is, for the report
  RixSong song;
  int numerator = 4, denominator = 4;
  long beat = 0;    // units a beat: a quarter, or a dotted quarter in 6/8, 9/8, 12/8
  long bar = 0;     // units a bar
  long pickup = 0;  // units before the first downbeat
  int bars = 0;     // full bars after the pickup
  long end = 0;     // units of the last note's end
};

// The instrument records a corpus draws on: the real songs' where the
// shared test data is there, else a few plain voices.
inline std::vector<Instrument> corpus_records() {
  std::vector<Instrument> out;
  const std::string dir = testdata_dir();
  if (!dir.empty()) {
    for (const char* song : {"RI051.RIX", "03B.RIX"}) {
      const std::vector<Instrument> r = records_of(dir + "/" + song);
      out.insert(out.end(), r.begin(), r.end());
    }
  }
  if (out.empty()) out = {fm_voice(), fm_voice(30, 2, 3), sine_voice(), fm_voice(10, 3, 7)};
  return out;
}

// One song drawn by rng.
inline CorpusSong corpus_song(std::mt19937& rng, const std::vector<Instrument>& records) {
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  struct Meter {
    int numerator, denominator, beats;
    bool compound;
  };
  const Meter meters[] = {{2, 4, 2, false}, {3, 4, 3, false}, {4, 4, 4, false},
                          {6, 8, 2, true},  {9, 8, 3, true},  {12, 8, 4, true}};
  const Meter m = meters[pick(6)];
  CorpusSong c;
  c.numerator = m.numerator;
  c.denominator = m.denominator;
  // The beat's divisions, and the grid's finest notes where slow enough
  // for them: a quarter of 168 to 736 units (350 to 80 a minute), an
  // eighth of 84 to 280 (a dotted quarter 233 to 70 a minute).
  // A 4/4 faster than 240 a minute is written 2/2, or 2/4 (which 4/4 may
  // stand for): it starts at 246 units.
  const long fastest = m.beats == 4 && !m.compound ? 62 : 42;
  const long sub = m.compound ? 2 * (42 + pick(99)) : 2 * (fastest + pick(185 - fastest));
  const int subs = m.compound ? 3 : 2;
  c.beat = sub * subs;
  c.bar = c.beat * m.beats;
  const bool sixteenths = sub >= 200;
  const bool drums = pick(3) == 0;
  // How the bar is told: the bass held (a long note on the downbeat), the
  // bass on the downbeat only, or no bass (the drums, or the tune's long
  // notes, tell it then); chords after the downbeat, on every beat, or
  // none; the tune's first note of a bar long or not.
  const int bass = drums ? pick(3) : pick(2);
  // Something marks the beats: chords, or drums (a bass on 1 under a tune
  // of random eighths is 3/4 or 6/8 alike).
  const int chords = drums ? pick(3) : pick(2);
  const bool long_first = bass == 2 || pick(2) == 0;
  const bool staccato = pick(3) == 0;
  const int pickup_beats = pick(std::min(4, m.beats));
  c.pickup = m.compound && pickup_beats == 1 && pick(3) == 0 ? sub : pickup_beats * c.beat;
  c.bars = 8 + pick(9);

  const int channels = drums ? 6 : 9;
  RixSong s(static_cast<int>(records.size()));
  for (std::size_t n = 0; n < records.size(); ++n) s.define(static_cast<int>(n), records[n]);
  if (drums) {
    s.rhythm_mode();
    for (int ch = 6; ch <= 10; ++ch) s.instrument(ch, pick(static_cast<int>(records.size())));
  }
  for (int ch = 0; ch < channels; ++ch) s.instrument(ch, pick(static_cast<int>(records.size())));

  Timeline t(1);
  const auto length = [&](long l) { return staccato ? std::max(l / 2, 14L) : l; };
  // The pickup: the tune's notes up to the first downbeat.
  const long pickup_note = c.pickup % c.beat == 0 && pick(2) == 0 ? c.beat : sub;
  for (long u = 0; u < c.pickup; u += pickup_note) {
    t.note(3, 67 + static_cast<int>(u / sub) % 5, u, length(pickup_note));
  }
  const int roots[] = {36, 41, 43, 38, 45, 40};
  for (int b = 0; b < c.bars; ++b) {
    const long at = c.pickup + b * c.bar;
    const int root = roots[(b + pick(2)) % 6];
    if (bass == 0) t.note(0, root, at, length(c.bar));
    if (bass == 1) t.note(0, root, at, length(c.beat));
    for (int beat = chords == 0 ? 1 : 0; chords != 2 && beat < m.beats; ++beat) {
      const long l = chords == 0 ? sub : c.beat;
      t.note(1, root + 19, at + beat * c.beat, length(l));
      t.note(2, root + 24, at + beat * c.beat, length(l));
    }
    // The tune: random lengths of the grid's notes filling the bar.
    const long first = !long_first    ? sub * (1 + pick(2))
                       : m.beats == 2 ? c.beat
                                      : c.beat * (2 + pick(m.beats - 2));
    long u = 0;
    // Eighths and longer notes, and sixteenths in pairs where slow enough.
    for (long l = std::min(first, c.bar); u < c.bar; l = sub * (1 + pick(m.compound ? 3 : 2))) {
      l = std::min(l, c.bar - u);
      if (sixteenths && u != 0 && pick(4) == 0) {
        t.note(3, 60 + pick(24), at + u, length(sub / 2));
        t.note(3, 60 + pick(24), at + u + sub / 2, length(sub / 2));
        l = sub;
      } else {
        t.note(3, 60 + pick(24), at + u, length(l));
      }
      u += l;
    }
    if (drums) {
      for (int beat = 0; beat < m.beats; ++beat) {
        const bool strong = beat == 0 || (m.beats == 4 && beat == 2);
        t.hit(strong ? kBassDrum : kSnare, at + beat * c.beat);
      }
      for (long h = 0; h < c.bar; h += sub) t.hit(kHiHat, at + h);
    }
  }
  c.end = c.pickup + c.bars * c.bar;
  // The song ends on a downbeat: the tonic, as a last bar's first note.
  t.note(0, 36, c.end, c.beat);
  t.note(3, 60, c.end, c.beat);
  c.song = t.song_after(s, c.beat);

  char name[160];
  std::snprintf(name, sizeof name, "%d/%d, beat %ld units (%.0f/min), pickup %ld, %s%s%s%s%s",
                c.numerator, c.denominator, c.beat, 60.0 * 980 / c.beat, c.pickup,
                bass == 0   ? "bass held"
                : bass == 1 ? "bass on 1"
                            : "no bass",
                chords == 0   ? ", chords after 1"
                : chords == 1 ? ", chords on beats"
                              : "",
                long_first ? ", long first notes" : "", drums ? ", drums" : "",
                staccato ? ", staccato" : "");
  c.name = name;
  return c;
}

// count songs from seed: the corpus of one seed is the same on every run.
inline std::vector<CorpusSong> beat_corpus(unsigned seed, int count) {
  const std::vector<Instrument> records = corpus_records();
  std::mt19937 rng(seed);
  std::vector<CorpusSong> out;
  for (int i = 0; i < count; ++i) out.push_back(corpus_song(rng, records));
  return out;
}

// What the finder made of a song, against its composer.
struct Judgement {
  std::string found;       // the meter found, "3/4", or "none"
  bool meter = false;      // the composer's (2/4 may be written 4/4, 12/8 as 6/8)
  bool bar_lines = false;  // every bar line on a downbeat, and every downbeat on one
  int wrong = 0;           // bar lines off the downbeats, downbeats without one
  std::string line;        // -v's beat line
};

// The finder's meter and bar lines for c, held to the composer's: the bar
// lines up to the song's end (the pickup's start aside), each within
// 1.5 ms of a downbeat, and where the meters are equal each downbeat on
// one. The finder's grid lands on the composer's units exactly, so the
// bar lines do too, or miss by a step.
inline Judgement judge(const CorpusSong& c) {
  Judgement j;
  FullSong full;
  const std::vector<std::uint8_t> bytes = c.song.bytes();
  if (full_song(song_bytes(bytes), full) != kConverted) return j;
  const Beat beat = find_beat(full);
  j.line = describe_beat(beat);
  if (!beat.found()) {
    j.found = "none";
    return j;
  }
  const BeatStretch& s = beat.stretches.front();
  j.found = std::to_string(s.numerator) + "/" + std::to_string(s.denominator);
  const std::string composed = std::to_string(c.numerator) + "/" + std::to_string(c.denominator);
  const bool equal = j.found == composed;
  j.meter = beat.stretches.size() == 1 && (equal || (composed == "2/4" && j.found == "4/4") ||
                                           (composed == "12/8" && j.found == "6/8"));
  constexpr double kTolerance = 0.0015 * 980;  // 1.5 ms in units
  const auto on_downbeat = [&](long u) {
    const long k = std::lround(static_cast<double>(u - c.pickup) / c.bar);
    return k >= 0 && std::fabs(static_cast<double>(u - c.pickup - k * c.bar)) <= kTolerance;
  };
  std::vector<long> lines;
  for (long u = s.anchor + std::int64_t{s.downbeat} * s.step; u <= c.end;
       u += std::int64_t{s.bar_steps} * s.step) {
    lines.push_back(u);
    if (!on_downbeat(u)) ++j.wrong;
  }
  if (equal) {
    for (long d = c.pickup; d <= c.end; d += c.bar) {
      const bool held = std::any_of(lines.begin(), lines.end(), [&](long u) {
        return std::fabs(static_cast<double>(u - d)) <= kTolerance;
      });
      if (!held) ++j.wrong;
    }
  }
  j.bar_lines = j.meter && j.wrong == 0 && !lines.empty();
  return j;
}

}  // namespace fmquill::testing

#endif  // FMQUILL_TESTS_BEAT_CORPUS_H
