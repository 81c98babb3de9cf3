#include "midi/tempo.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <numeric>
#include <utility>

#include "midi/smf.h"

namespace fmquill {

namespace {

// The division: every grid point on a whole tick, at least 480 a quarter
// (a sequencer's usual), which also gives a player tick (14 units) 22
// MIDI ticks at 196 a minute.
constexpr int kMinDivision = 480;
constexpr std::uint32_t kMaxMidiTick = (1u << 28) - 1;  // what a delta can say

// The tempo's rounding may add up to this before the other rounding
// takes over, and a quarter of q units lasts q * 10^6 / 980 us.
constexpr std::int64_t kMaxDriftMicros = 500;
constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// A time signature counts its metronome's click in MIDI clocks, 24 a
// quarter, and says how many 32nd notes a quarter holds: always 8 here.
constexpr int kMidiClocksPerQuarter = 24;
constexpr int kThirtySecondsPerQuarter = 8;

MetaEv meta(std::uint32_t tick, std::uint8_t type, std::initializer_list<int> bytes) {
  MetaEv m{tick, type, static_cast<std::uint8_t>(bytes.size()), {}};
  std::size_t i = 0;
  for (const int b : bytes) m.data[i++] = static_cast<std::uint8_t>(b);
  return m;
}

MetaEv tempo_event(std::uint32_t tick, std::uint32_t micros) {
  return meta(tick, kMetaTempo,
              {static_cast<int>(micros >> 16 & 0xFF), static_cast<int>(micros >> 8 & 0xFF),
               static_cast<int>(micros & 0xFF)});
}

}  // namespace

TempoMap::TempoMap(Beat beat, bool at_chip_times)
    : beat_(std::move(beat)), at_chip_times_(at_chip_times) {
  if (!beat_.found()) {
    division_ = smf::kDivision;
    return;
  }
  // Every stretch's grid steps a quarter divide the division.
  std::int32_t every = 1;
  for (const BeatStretch& s : beat_.stretches) every = std::lcm(every, s.steps_per_quarter);
  division_ = static_cast<std::uint16_t>((kMinDivision + every - 1) / every * every);
  std::uint32_t midi = 0;
  for (std::size_t i = 0; i < beat_.stretches.size(); ++i) {
    const BeatStretch& s = beat_.stretches[i];
    if (i > 0) {
      const BeatStretch& before = beat_.stretches[i - 1];
      const std::int64_t steps = (s.anchor - before.anchor) / before.step;
      midi += static_cast<std::uint32_t>(steps * division_ / before.steps_per_quarter);
    }
    pieces_.push_back(Piece{s, midi});
  }
}

std::size_t TempoMap::piece_of(std::int32_t t) const {
  if (cursor_ >= pieces_.size() || pieces_[cursor_].s.first_tick > t) cursor_ = 0;
  while (cursor_ + 1 < pieces_.size() && pieces_[cursor_ + 1].s.first_tick <= t) ++cursor_;
  return cursor_;
}

std::uint32_t TempoMap::midi_tick(std::int32_t t) const {
  if (pieces_.empty()) return static_cast<std::uint32_t>(t);
  const Piece& p = pieces_[piece_of(t)];
  const BeatStretch& s = p.s;
  // The grid point at or before the end of tick t, and how early in its
  // tick it fell: a tick off the grid is as late after that point as the
  // player's ticks after its tick. The stretch's first tick holds its
  // anchor, so none of these is negative: the point lies at or after the
  // anchor, and the point and its lead to the tick's edge within the
  // tick's end.
  const std::int64_t x = tick_end(t) - s.anchor;
  if (at_chip_times_) {
    // Where the chip plays the tick, on the MIDI tick at or before it
    // (a grid point's own): never after the chip, as the grid's placing
    // never is, so a reader taking each event to the player tick at or
    // after its time finds the chip's.
    return p.midi_anchor + static_cast<std::uint32_t>(x * division_ / s.quarter());
  }
  const std::int64_t point = s.anchor + x / s.step * s.step;
  const std::int64_t early = (kUnitsPerTick - point % kUnitsPerTick) % kUnitsPerTick;
  const std::int64_t u = x - early;
  return p.midi_anchor + static_cast<std::uint32_t>(u * division_ / s.quarter());
}

template <typename Visit>
void TempoMap::for_each_bar(std::int32_t last_tick, Visit visit) const {
  const std::uint32_t last = midi_tick(last_tick);
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const BeatStretch& s = pieces_[i].s;
    const std::int64_t steps_end =
        i + 1 < pieces_.size() ? (pieces_[i + 1].s.anchor - s.anchor) / s.step : INT64_MAX;
    for (std::int64_t bar = 0; bar < steps_end;) {
      const std::int64_t next = bar < s.downbeat ? s.downbeat : bar + s.bar_steps;
      const std::uint32_t tick = pieces_[i].midi_anchor +
                                 static_cast<std::uint32_t>(bar * division_ / s.steps_per_quarter);
      if (tick > last) break;
      visit(s, tick, bar, std::min(next, steps_end) - bar);
      bar = next;
    }
  }
}

std::vector<MetaEv> TempoMap::tempo_events(std::int32_t last_tick) const {
  std::vector<MetaEv> out;
  const std::int64_t d = division_;
  // Time in 1/(980 * division) us: what the file's tempi have played so
  // far, against the song's own units.
  std::int64_t played = 0;
  std::uint32_t at = 0;
  std::uint32_t tempo = 0;
  const BeatStretch* stretch = nullptr;
  std::uint32_t low = 0, now = 0;
  bool exact = false;
  for_each_bar(last_tick, [&](const BeatStretch& s, std::uint32_t tick, std::int64_t bar,
                              std::int64_t) {
    if (stretch != &s) {
      // The quarter's microseconds, rounded, and the rounding below.
      stretch = &s;
      const std::int64_t exact_num = std::int64_t{s.quarter()} * kMicrosPerSecond;
      low = static_cast<std::uint32_t>(exact_num / kUnitsPerSecond);
      exact = exact_num % kUnitsPerSecond == 0;
      now = static_cast<std::uint32_t>((2 * exact_num + kUnitsPerSecond) / (2 * kUnitsPerSecond));
    }
    // Against the units: the file ahead by more than kMaxDriftMicros
    // slows to the lower rounding, behind by as much speeds up.
    played += std::int64_t{tick - at} * tempo * kUnitsPerSecond;
    at = tick;
    const std::int64_t due = (s.anchor + bar * s.step) * kMicrosPerSecond * d;
    const std::int64_t drift = played - due;
    const std::int64_t limit = kMaxDriftMicros * kUnitsPerSecond * d;
    if (!exact) {
      if (drift > limit) now = low;
      if (drift < -limit) now = low + 1;
    }
    if (now != tempo) {
      tempo = now;
      out.push_back(tempo_event(tick, tempo));
    }
  });
  return out;
}

std::vector<MetaEv> TempoMap::meter_events(std::int32_t last_tick) const {
  std::vector<MetaEv> out;
  std::uint8_t num = 0, den = 0;
  for_each_bar(
      last_tick, [&](const BeatStretch& s, std::uint32_t tick, std::int64_t, std::int64_t length) {
        std::uint8_t n = 0, d = 0;
        if (!time_signature(length, s.steps_per_quarter, s.denominator, n, d) ||
            (n == num && d == den)) {
          return;
        }
        num = n;
        den = d;
        int log2 = 0;
        while ((1 << log2) < den) ++log2;
        // The metronome clicks a quarter in 4/4, a dotted quarter in 6/8.
        const int clocks_per_click = kMidiClocksPerQuarter * (s.denominator == 8 ? 3 : 2) / 2;
        out.push_back(meta(tick, kMetaTimeSignature,
                           {num, log2, clocks_per_click, kThirtySecondsPerQuarter}));
      });
  return out;
}

std::vector<MetaEv> TempoMap::meta_events(std::int32_t last_tick) const {
  if (pieces_.empty()) return {tempo_event(0, smf::kTempoMicros)};
  const std::vector<MetaEv> tempi = tempo_events(last_tick);
  const std::vector<MetaEv> meters = meter_events(last_tick);
  // By tick, a bar line's tempo before its time signature.
  std::vector<MetaEv> out;
  out.reserve(tempi.size() + meters.size());
  std::merge(tempi.begin(), tempi.end(), meters.begin(), meters.end(), std::back_inserter(out),
             [](const MetaEv& a, const MetaEv& b) { return a.tick < b.tick; });
  return out;
}

TempoMap tempo_map(const FullSong& song, bool at_chip_times) {
  TempoMap map(find_beat(song), at_chip_times);
  // The file's ticks must stay what a MIDI delta can say; a song of the
  // tick cap is well within that, so this only guards the map.
  if (map.moves_ticks() && !song.events.empty() &&
      map.midi_tick(song.events.back().tick) > kMaxMidiTick) {
    return TempoMap();
  }
  return map;
}

}  // namespace fmquill
