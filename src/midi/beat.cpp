#include "midi/beat.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "midi/gm.h"

namespace fmquill {

namespace {

// Grid steps looked for: from about 20 ms, finer than any note value a
// song plays, to 2 s.
constexpr int kMinStep = 20;
constexpr int kMaxStep = 2 * kUnitsPerSecond;

// The beat is the first level of the grid's hierarchy no faster than 240
// a minute; the levels below it are its divisions. A quarter that the
// file writes is no faster than 360 a minute, and a bar holds two of
// them at least and lasts at most 3.6 s (12/8 at 70 dotted quarters a
// minute).
constexpr int kShortestBeat = kUnitsPerSecond * 60 / 240;
constexpr int kShortestQuarter = kUnitsPerSecond * 60 / 360;
constexpr int kShortestBar = 2 * kShortestQuarter;
constexpr int kLongestBar = kUnitsPerSecond * 36 / 10;
// Six of a level are read as two of three or three of two where that
// level is no slower than 120 a minute: within a beat, or a bar's beats.
constexpr int kLongestSix = kUnitsPerSecond * 60 / 120;

// An onset fits a step g by chance with a probability of about 14/g, so
// n onsets on one grid are log2(g/14) bits of evidence each. A stretch
// needs 32 bits, against a chance of one in four billion for each of the
// two thousand steps tried, and 8 onsets.
constexpr std::uint64_t kFixedOne = 1 << 16;  // log2 values in 1/65536ths
constexpr std::uint64_t kSignificantBits = 32 * kFixedOne;
constexpr std::size_t kMinOnsets = 8;

// A song in more stretches than this keeps no steady beat; at a tempo
// change, this many grid points before the first onset the old grid
// misses are tried as the new grid's start.
constexpr std::size_t kMaxStretches = 16;
constexpr int kAnchorsTried = 32;
// Onsets before that one that may already belong to the new tempo, and
// how many after an anchor tell it from the others.
constexpr std::size_t kOnsetsBack = 4;
constexpr std::size_t kAnchorOnsets = 4096;

// The meter is read from a stretch's first notes.
constexpr std::size_t kMeterNotes = 4096;
// Repetition is looked for up to this many beats apart.
constexpr int kMaxPeriodBeats = 16;

// The finest note value a time signature says: a 64th.
constexpr int kMaxDenominator = 64;

std::int64_t floor_mod(std::int64_t a, std::int64_t m) {
  const std::int64_t r = a % m;
  return r < 0 ? r + m : r;
}

std::int64_t floor_div(std::int64_t a, std::int64_t m) { return (a - floor_mod(a, m)) / m; }

std::int64_t ceil_div(std::int64_t a, std::int64_t m) { return -floor_div(-a, m); }

// log2(num / den) for num >= den > 0, in 1/65536ths, in integers alone, so
// that every build (the page's too) weighs the evidence alike.
std::uint64_t log2_fixed(std::uint64_t num, std::uint64_t den) {
  std::uint64_t result = 0;
  while (num >= 2 * den) {
    den *= 2;
    result += kFixedOne;
  }
  constexpr int kFraction = 30;
  std::uint64_t y = (num << kFraction) / den;  // in [1, 2)
  for (std::uint64_t bit = kFixedOne >> 1; bit != 0; bit >>= 1) {
    y = (y * y) >> kFraction;
    if (y >= std::uint64_t{2} << kFraction) {
      y >>= 1;
      result |= bit;
    }
  }
  return result;
}

bool is_onset(const FullEv& ev) {
  return ev.kind == FullEv::kNoteOn && (ev.channel == kDrumChannel || ev.arg != kGlideNoteOn);
}

// The distinct ticks of the song's onsets, in order, at most limit.
std::vector<std::int32_t> onset_ticks(const FullSong& song, std::size_t limit) {
  std::vector<std::int32_t> ticks;
  for (const FullEv& ev : song.events) {
    if (!is_onset(ev) || (!ticks.empty() && ticks.back() == ev.tick)) continue;
    ticks.push_back(ev.tick);
    if (ticks.size() == limit) break;
  }
  return ticks;
}

// How many onsets from on[i] on a grid of step units from anchor explains
// one after another: each onset's tick must hold a grid point. on[i] plays
// no earlier than the anchor.
std::size_t run_length(const std::vector<std::int32_t>& on, std::size_t i, std::int64_t anchor,
                       int step, std::size_t limit = SIZE_MAX) {
  const std::size_t end = on.size() - i > limit ? i + limit : on.size();
  std::size_t j = i;
  while (j < end && (tick_end(on[j]) - anchor) % step < kUnitsPerTick) ++j;
  return j - i;
}

struct Fit {
  std::int64_t anchor = 0;
  std::size_t first = 0;  // index of the first onset in on
  std::size_t count = 0;
  int step = 0;
  std::uint64_t bits = 0;
};

std::uint64_t evidence(std::size_t count, int step) {
  return count < 2 ? 0 : (count - 1) * log2_fixed(static_cast<std::uint64_t>(step), kUnitsPerTick);
}

bool significant(const Fit& f) {
  return f.count >= kMinOnsets && evidence(f.count, f.step) >= kSignificantBits;
}

// The step that explains the most evidence from on[first] on, the
// coarsest of equals: its own multiples would miss onsets, its divisions
// say less of each.
Fit best_fit(const std::vector<std::int32_t>& on, std::size_t first, std::int64_t anchor,
             std::size_t limit = SIZE_MAX) {
  Fit best;
  best.anchor = anchor;
  best.first = first;
  for (int step = kMaxStep; step >= kMinStep; --step) {
    const std::size_t n = run_length(on, first, anchor, step, limit);
    if (n < 2) continue;
    const std::uint64_t bits = evidence(n, step);
    if (bits > best.bits) {
      best.count = n;
      best.step = step;
      best.bits = bits;
    }
  }
  return best;
}

// Whether one step explains every onset of on from the song's start.
bool any_step_explains(const std::vector<std::int32_t>& on) {
  for (int step = kMaxStep; step >= kMinStep; --step) {
    if (run_length(on, 0, 0, step) == on.size()) return true;
  }
  return false;
}

// The grid point that onset tick t of fit holds.
std::int64_t grid_point(const Fit& f, std::int32_t t) {
  return f.anchor + (tick_end(t) - f.anchor) / f.step * f.step;
}

// The song in stretches of one grid each, every onset explained; none
// when that cannot be done. A stretch ends where its grid misses an
// onset; the next starts at one of its grid points, the one from which a
// grid explains the most. A grid whose step divides the one before's is
// no tempo change but finer notes on the same grid: the stretch goes on
// at the finer step. (Where the old step divides the new one instead,
// the finer step is the old grid itself, which has just missed an onset.)
std::vector<Fit> find_stretches(const std::vector<std::int32_t>& on) {
  std::vector<Fit> stretches;
  Fit cur = best_fit(on, 0, 0);
  if (!significant(cur)) return {};
  while (cur.first + cur.count < on.size()) {
    const std::size_t missed = cur.first + cur.count;
    const std::size_t back =
        std::max(cur.first + 1, missed > kOnsetsBack ? missed - kOnsetsBack : 0);
    const std::int64_t lowest = grid_point(cur, on[back]);
    Fit next;
    std::int64_t point = grid_point(cur, on[missed]);
    std::size_t first = missed;
    // The anchors are weighed on the onsets just after them, so that a
    // long song costs one full run for the anchor chosen.
    for (int tried = 0; tried < kAnchorsTried && point >= lowest; ++tried, point -= cur.step) {
      while (first > back && tick_end(on[first - 1]) >= point) --first;
      const Fit f = best_fit(on, first, point, kAnchorOnsets);
      if (f.bits > next.bits) next = f;
    }
    if (next.count == 0) return {};
    next.count = run_length(on, next.first, next.anchor, next.step);
    next.bits = evidence(next.count, next.step);
    if (cur.step % next.step == 0) {
      const std::size_t count = run_length(on, cur.first, cur.anchor, next.step);
      if (count > cur.count) {
        cur.step = next.step;
        cur.count = count;
        cur.bits = evidence(count, cur.step);
        continue;
      }
    }
    cur.count = next.first - cur.first;
    cur.bits = evidence(cur.count, cur.step);
    if (!significant(cur) || stretches.size() + 1 == kMaxStretches) return {};
    stretches.push_back(cur);
    cur = next;
  }
  if (!significant(cur)) return {};
  stretches.push_back(cur);
  return stretches;
}

// --- The meter -------------------------------------------------------------

// The voices that sound one note at a time, as the events name them: the
// melodic channels, then the drums.
constexpr std::size_t kVoices = kChannels + kDrums;

std::size_t voice_of(const FullEv& ev) {
  return ev.channel == kDrumChannel ? std::size_t{kChannels} + static_cast<std::size_t>(ev.drum())
                                    : ev.channel;
}

// An onset with what tells where it falls in the bar.
struct Onset {
  std::int32_t tick;
  std::int32_t off;  // the tick its note ends, or -1
  std::uint8_t channel;
  std::uint8_t note;  // a drum's: the Drum
  bool bass;
};

// Every key press and drum hit with its end. The bass is the melodic
// channel of the lowest median note (when there are two or more), and the
// bass drum.
std::vector<Onset> onsets_of(const FullSong& song) {
  std::vector<Onset> out;
  std::vector<std::size_t> open(kVoices, SIZE_MAX);  // the onset each voice has open
  NoteHistogram histograms[kChannels] = {};
  std::uint32_t counts[kChannels] = {};
  for (const FullEv& ev : song.events) {
    const bool drum = ev.channel == kDrumChannel;
    const std::size_t voice = voice_of(ev);
    if (ev.kind == FullEv::kNoteOff) {
      if (open[voice] != SIZE_MAX) out[open[voice]].off = ev.tick;
      open[voice] = SIZE_MAX;
    } else if (ev.kind == FullEv::kNoteOn) {
      open[voice] = SIZE_MAX;
      if (!is_onset(ev)) continue;
      open[voice] = out.size();
      out.push_back(Onset{ev.tick, -1, ev.channel, ev.a, drum && ev.drum() == kBassDrum});
      if (!drum) {
        ++histograms[ev.channel][ev.a];
        ++counts[ev.channel];
      }
    }
  }
  int bass = -1, lowest = kNoteValues, melodic = 0;
  for (int c = 0; c < kChannels; ++c) {
    if (counts[c] == 0) continue;
    ++melodic;
    const int median = median_note(histograms[c], counts[c]);
    if (median < lowest) {
      lowest = median;
      bass = c;
    }
  }
  if (melodic >= 2) {
    for (Onset& o : out) o.bass = o.bass || o.channel == bass;
  }
  return out;
}

// The margins of the meter's choices, as fractions num/den: a choice is
// made where one count passes another by the margin, so that a near tie,
// which a note more or less would turn, keeps the plainer answer.
struct Margin {
  std::uint64_t num, den;
};

// Whether a passes b by margin m (a > b * m), or reaches it (a >= b * m).
bool passes(std::uint64_t a, std::uint64_t b, Margin m) { return a * m.den > b * m.num; }
bool reaches(std::uint64_t a, std::uint64_t b, Margin m) { return a * m.den >= b * m.num; }

// A level groups three of the one below where that gathers the onsets on
// one residue a twentieth better than two does (each count taken times
// its groups, so an even spread scores alike): a run of equal notes,
// which gathers them equally but for the last few, stays in two.
constexpr Margin kThreeClearlyBetter = {105, 100};
// The music repeats where at least a quarter of the notes come again at
// one distance; its period is the shortest distance at which nine tenths
// as many do as at the best.
constexpr Margin kRepeatingShare = {1, 4};
constexpr Margin kNearlyAsMany = {9, 10};
// From the beat on, where the period leaves it open, a level groups
// three where that gathers the accents a tenth better than two does
// (each taken times its groups) and a fifth above an even spread.
constexpr Margin kTripleClearlyBetter = {11, 10};
constexpr Margin kAccentsTell = {6, 5};
// The accents mark a level where its points are the heaviest in three
// fifths of its groups.
constexpr Margin kMostGroups = {3, 5};

// The onsets at one grid point: how many, and their accent: the longest
// note's length in bits (1 a step, 2 up to three, 3 up to seven, ...),
// one more where the bass is among them and one more for the bass drum.
// However many short notes a chord holds, one long note in the bass
// outweighs it, and a bass note on the bass drum's beat marks it.
struct Point {
  std::int64_t n;
  std::uint64_t count = 0;
  std::uint64_t longest = 0;
  bool bass = false;
  bool bass_drum = false;
  std::uint64_t accent() const { return longest + (bass ? 1 : 0) + (bass_drum ? 1 : 0); }
};

std::uint64_t bit_width(std::uint64_t v) {
  std::uint64_t w = 0;
  for (; v != 0; v >>= 1) ++w;
  return w;
}

// The first choice among candidates, in a score of the form
// multiplier * best / total: the largest best of the residues of each
// point's n - phase (floor-modulo period over groups of size unit).
struct Residue {
  std::int64_t r = 0;
  std::uint64_t best = 0;
  std::uint64_t total = 0;
};

template <typename Value>
Residue best_residue(const std::vector<Point>& points, std::int64_t phase, std::int64_t unit,
                     std::int64_t groups, std::int64_t prefer, Value value) {
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(groups), 0);
  Residue out;
  for (const Point& p : points) {
    const std::int64_t d = p.n - phase;
    if (floor_mod(d, unit) != 0) continue;
    sums[static_cast<std::size_t>(floor_mod(floor_div(d, unit), groups))] += value(p);
    out.total += value(p);
  }
  // Ties go to the residue of prefer (the first note's), then on from it.
  for (std::int64_t i = 0; i < groups; ++i) {
    const std::int64_t r = floor_mod(prefer + i, groups);
    if (sums[static_cast<std::size_t>(r)] > out.best) {
      out.best = sums[static_cast<std::size_t>(r)];
      out.r = r;
    }
  }
  return out;
}

// The values weighed, as types of their own, so that best_residue has
// each inline.
constexpr auto point_count = [](const Point& p) { return p.count; };
constexpr auto point_accent = [](const Point& p) { return p.accent(); };

// A note where the search for repetition looks for it: its channel, its
// note and its grid point n, packed so that the same note lag steps later
// has the key lag higher. A grid point stays below 2^32: a song of the
// tick cap has under two million steps of the finest grid.
constexpr int kKeyNoteShift = 32;
constexpr int kKeyChannelShift = 40;

std::uint64_t repeat_key(const Onset& o, std::int64_t n) {
  return std::uint64_t{o.channel} << kKeyChannelShift | std::uint64_t{o.note} << kKeyNoteShift |
         static_cast<std::uint64_t>(n);
}

// A stretch's first notes by grid point, and their keys.
struct MeterNotes {
  std::vector<Point> points;
  std::vector<std::uint64_t> keys;
};

MeterNotes meter_notes(const std::vector<Onset>& notes, std::size_t begin, std::size_t end,
                       const BeatStretch& s) {
  MeterNotes m;
  for (std::size_t i = begin; i < end; ++i) {
    const Onset& o = notes[i];
    const std::int64_t n = (tick_end(o.tick) - s.anchor) / s.step;
    const std::int64_t last = o.off < 0 ? n + 1 : (tick_end(o.off) - s.anchor) / s.step;
    // A drum's note lasts until its next hit, which says nothing of its
    // accent: drums weigh as the shortest notes.
    const std::int64_t length = o.channel == kDrumChannel ? 1 : std::max<std::int64_t>(1, last - n);
    if (m.points.empty() || m.points.back().n != n) m.points.push_back(Point{n});
    Point& p = m.points.back();
    ++p.count;
    p.longest = std::max(p.longest, bit_width(static_cast<std::uint64_t>(length)));
    if (o.channel == kDrumChannel) {
      p.bass_drum = p.bass_drum || o.bass;
    } else {
      p.bass = p.bass || o.bass;
    }
    m.keys.push_back(repeat_key(o, n));
  }
  return m;
}

// The fewest beats, up to kMaxPeriodBeats, after which the most notes
// come again on the same channels; 0 where the music does not repeat so.
int repeat_period(const std::vector<std::uint64_t>& keys, std::int64_t beat) {
  std::uint64_t repeats[kMaxPeriodBeats + 1] = {};
  std::uint64_t most = 0;
  const std::size_t n = keys.size();
  for (int lag = 1; lag <= kMaxPeriodBeats; ++lag) {
    const auto shift = static_cast<std::uint64_t>(lag * beat);
    // Each key lag beats on, looked for in the sorted keys: as the keys
    // rise, so do the ones looked for, so one walk finds them all.
    std::size_t j = 0;
    for (const std::uint64_t k : keys) {
      const std::uint64_t later = k + shift;
      while (j < n && keys[j] < later) ++j;
      if (j < n && keys[j] == later) ++repeats[lag];
    }
    most = std::max(most, repeats[lag]);
  }
  if (!reaches(most, keys.size(), kRepeatingShare)) return 0;
  for (int lag = 1; lag <= kMaxPeriodBeats; ++lag) {
    if (reaches(repeats[lag], most, kNearlyAsMany)) return lag;
  }
  return 0;
}

// One level of the meter over the grid: its grid steps, a grid point on
// it, and how many of the level below it groups (1 for the grid itself).
struct Level {
  std::int64_t steps = 1;
  std::int64_t phase = 0;
  std::int64_t ratio = 1;
  // The point, counted from phase, of grid point n.
  std::int64_t of(std::int64_t n) const { return floor_div(n - phase, steps); }
};

// The values of the points of a level of steps from phase, summed.
template <typename Value>
std::uint64_t sum_on(const std::vector<Point>& points, std::int64_t phase, std::int64_t steps,
                     Value value) {
  std::uint64_t sum = 0;
  for (const Point& p : points) {
    if (floor_mod(p.n - phase, steps) == 0) sum += value(p);
  }
  return sum;
}

// A point as the order of two levels weighs it: by its accent, and then
// by its onsets (chords on a beat, which no longer notes mark).
constexpr std::uint64_t kAccentOverCount = 4;
constexpr auto point_presence = [](const Point& p) {
  return kAccentOverCount * p.accent() + p.count;
};

// Two levels that group six of the one below them, as two of three or
// three of two, in the order whose middle level weighs more a point (its
// accents, then its onsets), but for the points the two orders share: a
// 3/4 bar of quarters is no 6/8 bar of dotted quarters, a dotted quarter
// of sixteenths is three eighths, whichever the single steps made of
// them. Taken pair by pair until none changes, so that a three moves
// past twos.
void reorder_sixes(const std::vector<Point>& points, std::vector<Level>& levels, int step) {
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 1; i + 1 < levels.size(); ++i) {
      if (levels[i].ratio * levels[i + 1].ratio != 6 || levels[i - 1].steps * step >= kLongestSix) {
        continue;
      }
      const std::int64_t below = levels[i - 1].steps;
      const std::int64_t phase = levels[i + 1].phase;
      const std::uint64_t shared = sum_on(points, phase, 6 * below, point_presence);
      const std::uint64_t halves = sum_on(points, phase, 2 * below, point_presence) - shared;
      const std::uint64_t thirds = sum_on(points, phase, 3 * below, point_presence) - shared;
      // Two points a span in halves against one in thirds.
      const std::int64_t ratio = halves >= 2 * thirds ? 2 : 3;
      if (ratio == levels[i].ratio) continue;
      levels[i].ratio = ratio;
      levels[i].steps = below * ratio;
      levels[i].phase = floor_mod(phase, levels[i].steps);
      levels[i + 1].ratio = 6 / ratio;
      changed = true;
    }
  }
}

// From the grid up, each level groups two or three of the one below,
// on the points where the accents gather, whichever gathers the onsets
// better: below the beat (the first level no faster than 240 a minute)
// their count (two unless three does clearly better), from it on their
// accents (three only where they gather a tenth better, a fifth above an
// even spread, or where the music repeats after a number of beats that
// three divides and two does not), up to the longest bar.
std::vector<Level> levels_of(const std::vector<Point>& points, std::vector<std::uint64_t>& keys,
                             int step, int& period) {
  std::vector<Level> levels{Level{}};
  bool period_read = false;
  while (levels.back().steps * 2 * step <= kLongestBar) {
    const Level& below = levels.back();
    const std::int64_t prefer = below.of(points.front().n);
    const Residue two = best_residue(points, below.phase, below.steps, 2, prefer, point_accent);
    const Residue three = best_residue(points, below.phase, below.steps, 3, prefer, point_accent);
    bool triple = false;
    if (below.steps * step < kShortestBeat) {
      const Residue two_n = best_residue(points, below.phase, below.steps, 2, prefer, point_count);
      const Residue three_n =
          best_residue(points, below.phase, below.steps, 3, prefer, point_count);
      triple = passes(3 * three_n.best, 2 * two_n.best, kThreeClearlyBetter);
    } else {
      triple = passes(3 * three.best, 2 * two.best, kTripleClearlyBetter) &&
               reaches(3 * three.best, three.total, kAccentsTell);
      // The music's period, in beats, tells the level over the beat.
      if (!period_read) {
        period_read = true;
        std::sort(keys.begin(), keys.end());
        period = repeat_period(keys, below.steps);
        const bool by_two = period % 2 == 0, by_three = period % 3 == 0;
        if (period != 0 && by_two != by_three) triple = by_three;
      }
    }
    triple = triple && below.steps * 3 * step <= kLongestBar;
    Level up;
    up.ratio = triple ? 3 : 2;
    up.steps = below.steps * up.ratio;
    // Where its points lie: on the accents.
    up.phase = below.phase + (triple ? three.r : two.r) * below.steps;
    levels.push_back(up);
  }
  reorder_sixes(points, levels, step);
  return levels;
}

// Whether the accents mark level i: in at least three fifths of its
// groups with onsets, its point is heavier than each other point of the
// level below in the group (by the heaviest onset of each), so that bars
// alike but for a few notes mark no level above them.
bool marked(const std::vector<Point>& points, const std::vector<Level>& levels, std::size_t i) {
  const Level& l = levels[i];
  const std::int64_t sub = levels[i - 1].steps;
  std::uint64_t groups = 0, wins = 0;
  std::uint64_t w[3] = {};
  std::int64_t group = INT64_MIN;
  const auto close = [&] {
    if (group == INT64_MIN) return;
    ++groups;
    if (w[0] > w[1] && w[0] > w[2]) ++wins;
  };
  for (const Point& p : points) {
    const std::int64_t d = p.n - l.phase;
    if (floor_mod(d, sub) != 0) continue;
    const std::int64_t g = floor_div(d, l.steps);
    if (g != group) {
      close();
      group = g;
      w[0] = w[1] = w[2] = 0;
    }
    w[floor_mod(d, l.steps) / sub] = p.accent();
  }
  close();
  return groups != 0 && reaches(wins, groups, kMostGroups);
}

// The bar: the highest level, no shorter than two quarters, that the
// accents mark; 0 where none is.
std::size_t bar_level(const std::vector<Point>& points, const std::vector<Level>& levels,
                      int step) {
  std::size_t bar = 0;
  for (std::size_t i = 1; i < levels.size(); ++i) {
    if (levels[i].steps * step >= kShortestBar && marked(points, levels, i)) bar = i;
  }
  return bar;
}

// The meter written: the grid steps of a quarter (or of a dotted
// quarter's third, an eighth, where the beat is compound), of a bar, and
// of the first bar line from the stretch's anchor.
struct Meter {
  std::int64_t quarter = 0;  // steps a quarter
  bool compound = false;
  std::int64_t bar = 0;  // steps a bar
  std::int64_t downbeat = 0;
  bool told = true;  // false: the accents do not tell the downbeat
};

// The ratio of level i to the one below, 1 below the grid.
std::int64_t ratio_at(const std::vector<Level>& levels, std::size_t i, std::size_t down) {
  return i >= down ? levels[i - down].ratio : 1;
}

// A bar of level i as a musician writes it: of three, 3/4 on its thirds
// or 9/8 where they are of three; of two, 6/8 where its halves are of
// three, 12/8 where its quarters are, else 4/4 on its quarters, unless
// those are faster than a beat while its halves are not, or faster than
// 360 a minute: then it is half a bar of 4/4 on its halves (2/4 written
// 4/4).
Meter written(const std::vector<Level>& levels, std::size_t i, int step) {
  Meter m;
  const Level& bar = levels[i];
  m.bar = bar.steps;
  m.downbeat = bar.phase;
  // A beat of three eighths is no faster than a beat.
  const auto compound = [&](std::size_t down, std::int64_t beats) {
    return ratio_at(levels, i, down) == 3 && bar.steps / beats * step >= kShortestBeat;
  };
  if (bar.ratio == 3) {
    m.compound = compound(1, 3);
    m.quarter = m.compound ? bar.steps / 9 * 2 : bar.steps / 3;
  } else if (compound(1, 2)) {
    m.compound = true;
    m.quarter = bar.steps / 3;
  } else if (ratio_at(levels, i, 1) == 2 && compound(2, 4)) {
    m.compound = true;
    m.quarter = bar.steps / 6;
  } else if (ratio_at(levels, i, 1) == 2 &&
             (bar.steps / 4 * step >= kShortestBeat ||
              (bar.steps / 4 * step >= kShortestQuarter && bar.steps / 2 * step < kShortestBeat))) {
    m.quarter = bar.steps / 4;
  } else {
    m.quarter = bar.steps / 2;
    m.bar = 2 * bar.steps;
  }
  return m;
}

// The meter where the accents tell no bar: on the beat, two beats
// (compound) or four, or three where the music repeats after a number of
// beats that three divides and two does not, the first bar line on the
// first beat.
Meter untold(const std::vector<Point>& points, const std::vector<Level>& levels, int step,
             int period) {
  std::size_t beat = 0;
  while (beat + 1 < levels.size() && levels[beat].steps * step < kShortestBeat) ++beat;
  const Level& b = levels[beat];
  Meter m;
  m.told = false;
  m.compound = b.ratio == 3;
  m.quarter = m.compound ? b.steps * 2 / 3 : b.steps;
  const std::int64_t duple = m.compound ? 2 : 4;
  const bool triple = period != 0 && period % 3 == 0 && period % duple != 0;
  m.bar = (triple ? 3 : duple) * b.steps;
  m.downbeat = b.phase + b.of(points.front().n + b.steps - 1) * b.steps;
  return m;
}

// The meter of a stretch, read from its first kMeterNotes notes: the
// bar where the accents (longer notes, the bass) gather, written in the
// beats it holds, and its downbeat; 0 where no time signature says the
// pickup before it.
void read_meter(const std::vector<Onset>& notes, std::size_t begin, std::size_t end,
                BeatStretch& s) {
  MeterNotes m = meter_notes(notes, begin, std::min(end, begin + kMeterNotes), s);
  int period = 0;
  const std::vector<Level> levels = levels_of(m.points, m.keys, s.step, period);
  const std::size_t bar = bar_level(m.points, levels, s.step);
  const Meter meter =
      bar != 0 ? written(levels, bar, s.step) : untold(m.points, levels, s.step, period);
  s.steps_per_quarter = static_cast<std::int32_t>(meter.quarter);
  s.bar_steps = static_cast<std::int32_t>(meter.bar);
  s.downbeat_told = meter.told;
  const int base = meter.compound ? 8 : 4;
  time_signature(s.bar_steps, s.steps_per_quarter, base, s.numerator, s.denominator);
  std::int64_t downbeat = floor_mod(meter.downbeat, meter.bar);
  std::uint8_t num = 0, den = 0;
  if (downbeat != 0 && !time_signature(downbeat, s.steps_per_quarter, base, num, den)) downbeat = 0;
  s.downbeat = static_cast<std::int32_t>(downbeat);
}

}  // namespace

bool time_signature(std::int64_t steps, std::int32_t steps_per_quarter, int base, std::uint8_t& num,
                    std::uint8_t& den) {
  for (int d = base; d <= kMaxDenominator; d *= 2) {
    const std::int64_t whole = steps * d;
    if (whole % (4 * steps_per_quarter) != 0) continue;
    const std::int64_t n = whole / (4 * steps_per_quarter);
    if (n < 1 || n > 255) return false;
    num = static_cast<std::uint8_t>(n);
    den = static_cast<std::uint8_t>(d);
    return true;
  }
  return false;
}

Beat find_beat(const FullSong& song) {
  Beat beat;
  // Every stretch's grid explains its first onsets, the song's first
  // stretch the song's: a song whose first few no grid explains is done
  // with at once, as a dense or random one is.
  std::vector<std::int32_t> on = onset_ticks(song, kMinOnsets);
  if (on.size() < kMinOnsets || !any_step_explains(on)) return beat;
  on = onset_ticks(song, SIZE_MAX);
  const std::vector<Fit> fits = find_stretches(on);
  if (fits.empty()) return beat;

  const std::vector<Onset> notes = onsets_of(song);
  std::size_t begin = 0;
  for (std::size_t i = 0; i < fits.size(); ++i) {
    BeatStretch s;
    s.anchor = fits[i].anchor;
    s.first_tick = static_cast<std::int32_t>(ceil_div(s.anchor, kUnitsPerTick));
    s.step = fits[i].step;
    const std::int32_t next_tick =
        i + 1 < fits.size() ? static_cast<std::int32_t>(ceil_div(fits[i + 1].anchor, kUnitsPerTick))
                            : INT32_MAX;
    std::size_t end = begin;
    while (end < notes.size() && notes[end].tick < next_tick) ++end;
    read_meter(notes, begin, end, s);
    begin = end;
    beat.stretches.push_back(s);
  }
  return beat;
}

std::string describe_beat(const Beat& beat) {
  if (!beat.found()) return "  beat: no steady beat, the notes keep their ticks\n";
  std::string out;
  for (const BeatStretch& s : beat.stretches) {
    char line[200];
    int n = std::snprintf(
        line, sizeof line, "  beat: quarter %d units (%.1f/min), %d/%d, grid 1/%d", s.quarter(),
        60.0 * kUnitsPerSecond / s.quarter(), s.numerator, s.denominator, 4 * s.steps_per_quarter);
    std::uint8_t num = 0, den = 0;
    if (s.downbeat != 0 &&
        time_signature(s.downbeat, s.steps_per_quarter, s.denominator, num, den)) {
      n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), ", pickup %d/%d", num,
                         den);
    }
    if (!s.downbeat_told) {
      n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                         ", downbeat untold (bar lines from the first beat)");
    }
    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), ", from tick %d\n",
                  s.first_tick);
    out += line;
  }
  return out;
}

}  // namespace fmquill
