// Composes small RIX songs whose notes are known in advance, for the tests,
// the fuzzing seeds, the benchmarks and the demo song. It writes the bytes
// that the installed player reads: a 14-byte header (signature AA 55,
// melodic mode, offsets of the instrument table and of the event stream),
// 64-byte instrument records (all zero unless set), then (param, ctrl)
// event pairs.
#ifndef FMQUILL_TESTS_RIX_SONG_H
#define FMQUILL_TESTS_RIX_SONG_H

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "chip/registers.h"

namespace fmquill::testing {

// The 14-byte header: signature AA 55, the rhythm flag, and the offsets of
// the instrument table and of the event stream (16-bit, little-endian).
// The other bytes are not read.
inline std::vector<std::uint8_t> rix_header(int ins_block, int mus_block, bool rhythm = false) {
  std::vector<std::uint8_t> h(14, 0);
  h[0] = 0xAA;
  h[1] = 0x55;
  h[2] = rhythm ? 1 : 0;
  h[8] = static_cast<std::uint8_t>(ins_block & 0xFF);
  h[9] = static_cast<std::uint8_t>(ins_block >> 8);
  h[12] = static_cast<std::uint8_t>(mus_block & 0xFF);
  h[13] = static_cast<std::uint8_t>(mus_block >> 8);
  return h;
}

// One instrument record: 28 16-bit words, 0-12 the modulator, 13-25 the
// carrier, 26-27 the two wave selects. Any non-zero word sets a one-bit
// field.
struct Instrument {
  // Word numbers of one operator's fields (add 13 for the carrier).
  enum Word {
    kKsl,
    kMult,
    kFeedback,
    kAttack,
    kSustain,
    kEgType,
    kDecay,
    kRelease,
    kLevel,
    kAm,
    kVibrato,
    kKsr,
    kConnection
  };
  static constexpr int kCarrier = 13;
  static constexpr int kModWave = 26;
  static constexpr int kCarWave = 27;

  std::uint16_t words[28] = {};

  Instrument& mod(Word w, int v) { return set(w, v); }
  Instrument& car(Word w, int v) { return set(kCarrier + w, v); }
  Instrument& set(int word, int v) {
    words[word] = static_cast<std::uint16_t>(v);
    return *this;
  }
};

// A plain FM voice: sustained, fast attack, the modulator at level
// mod_level modulating the carrier (connection word 1: not additive).
inline Instrument fm_voice(int mod_level = 20, int car_mult = 1, int release = 5) {
  Instrument i;
  i.mod(Instrument::kMult, 1)
      .mod(Instrument::kAttack, 15)
      .mod(Instrument::kEgType, 1)
      .mod(Instrument::kRelease, release)
      .mod(Instrument::kLevel, mod_level)
      .mod(Instrument::kConnection, 1);
  i.car(Instrument::kMult, car_mult)
      .car(Instrument::kAttack, 15)
      .car(Instrument::kEgType, 1)
      .car(Instrument::kRelease, release)
      .car(Instrument::kLevel, 0);
  return i;
}

// A sine: the modulator silent (Total Level 63), both operators sustained.
inline Instrument sine_voice() { return fm_voice(63, 1, 5); }

// A drum's voice: both operators percussive (EG type clear), falling at
// their decay rates from a fast attack, the carrier to sustain level
// car_sustain, past it at the release rate; the modulator at mod_level.
inline Instrument struck_voice(int mod_level, int release, int mod_decay, int car_decay,
                               int car_sustain) {
  Instrument i = fm_voice(mod_level, 1, release);
  i.mod(Instrument::kEgType, 0).mod(Instrument::kDecay, mod_decay);
  i.car(Instrument::kEgType, 0).car(Instrument::kDecay, car_decay);
  i.car(Instrument::kSustain, car_sustain);
  return i;
}

class RixSong {
 public:
  // Delay units per player tick; a delay of 14 * k lasts exactly k ticks.
  static constexpr int kUnitsPerTick = 14;
  // Delays stay below 0x8000 units, so their high byte (the ctrl byte)
  // never reads as a command (0x80-0xCF).
  static constexpr int kMaxWaitTicks = 0x7FFF / kUnitsPerTick;

  // instruments: the number of (all-zero) instruments in the table.
  explicit RixSong(int instruments = 1) : instruments_(instruments) {}

  // OPL2 rhythm mode: channels 6-8 become percussion, played through
  // register BD without the key bit of B6-B8.
  RixSong& rhythm_mode() {
    rhythm_ = true;
    return *this;
  }

  // Sets the record of instrument n (below the count given at
  // construction).
  RixSong& define(int n, const Instrument& ins) {
    records_.resize(std::max(records_.size(), static_cast<std::size_t>(n) + 1));
    records_[static_cast<std::size_t>(n)] = ins;
    return *this;
  }

  // Volume of channel ch: 0x7F keeps the instrument's carrier level, 0
  // silences it.
  RixSong& volume(int ch, int vol) { return event(vol, 0xB0 + ch); }

  // A rhythm-mode drum hit (key up, then down), param as for a note:
  // the player's ctrl 0xC6-0xCA key the drums in kEveryDrum order.
  RixSong& drum(Drum d, int param = 60) { return event(param, 0xC6 + d); }

  // Loads instrument ins onto channel ch.
  RixSong& instrument(int ch, int ins) { return event(ins, 0x90 + ch); }

  // Key down on channel ch at MIDI note midi (0-95): the player plays its
  // note param - 12, which the converter reads back as MIDI note param - 12.
  RixSong& on(int ch, int midi) { return event(midi + 12, 0xC0 + ch); }

  // Key up on channel ch.
  RixSong& off(int ch) { return event(0, 0xC0 + ch); }

  // Pitch bend of channel ch: 0x80 is the centre, 0x00 and 0xFF about a
  // semitone down and up.
  RixSong& bend(int ch, int param) { return event(param, 0xA0 + ch); }

  // Lets ticks player ticks pass before the next event.
  RixSong& wait(long ticks) {
    while (ticks > 0) {
      const long step = ticks < kMaxWaitTicks ? ticks : kMaxWaitTicks;
      const long units = step * kUnitsPerTick;
      event(static_cast<int>(units & 0xFF), static_cast<int>(units >> 8));
      ticks -= step;
    }
    return *this;
  }

  // Lets units delay units pass before the next event: 14 a tick, a
  // remainder carried into the next delay, so the event after u units in
  // all plays in tick ceil(u / 14).
  RixSong& wait_units(long units) {
    constexpr long kMaxUnits = 0x7FFF;
    while (units > 0) {
      const long step = units < kMaxUnits ? units : kMaxUnits;
      event(static_cast<int>(step & 0xFF), static_cast<int>(step >> 8));
      units -= step;
    }
    return *this;
  }

  // Any event pair, for songs the helpers above cannot say.
  RixSong& event(int param, int ctrl) {
    events_.push_back(static_cast<std::uint8_t>(param));
    events_.push_back(static_cast<std::uint8_t>(ctrl));
    return *this;
  }

  // The end marker: every key goes up and that update ends the song.
  RixSong& end() { return event(0x00, 0x80); }

  std::vector<std::uint8_t> bytes() const {
    constexpr int kHeader = 14;
    constexpr int kInstrument = 64;
    const int mus_block = kHeader + kInstrument * instruments_;
    std::vector<std::uint8_t> out = rix_header(kHeader, mus_block, rhythm_);
    out.resize(static_cast<std::size_t>(mus_block), 0);
    for (std::size_t n = 0; n < records_.size() && static_cast<int>(n) < instruments_; ++n) {
      for (int w = 0; w < 28; ++w) {
        const std::size_t at = static_cast<std::size_t>(kHeader) + kInstrument * n + 2 * w;
        out[at] = static_cast<std::uint8_t>(records_[n].words[w] & 0xFF);
        out[at + 1] = static_cast<std::uint8_t>(records_[n].words[w] >> 8);
      }
    }
    out.insert(out.end(), events_.begin(), events_.end());
    return out;
  }

  bool save(const std::string& path) const {
    const std::vector<std::uint8_t> b = bytes();
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(f);
  }

 private:
  int instruments_;
  bool rhythm_ = false;
  std::vector<Instrument> records_;
  std::vector<std::uint8_t> events_;
};

// Notes placed in time on several channels, turned into one event stream:
// at each tick key-ups go first, then key-downs, in the order added.
// Times count player ticks, or steps of units_per_step delay units.
class Timeline {
 public:
  explicit Timeline(int units_per_step = RixSong::kUnitsPerTick) : units_(units_per_step) {}

  void note(int ch, int midi, long start, long length) {
    events_.push_back({start, kOn, ch, midi, events_.size()});
    events_.push_back({start + length, kOff, ch, 0, events_.size()});
  }

  // A rhythm-mode drum hit (the song must be in rhythm mode), after the
  // key presses of its time.
  void hit(Drum d, long start) { events_.push_back({start, kHit, 0, d, events_.size()}); }

  // Channel ch's volume from start on, after the key-ups of its time and
  // before its key presses.
  void volume(int ch, int value, long start) {
    events_.push_back({start, kVolume, ch, value, events_.size()});
  }

  // The song, with an instrument loaded on every channel first; it ends
  // end_gap ticks after the last event.
  RixSong song(long end_gap = 1) const {
    RixSong s;
    for (int c = 0; c < 9; ++c) s.instrument(c, 0);
    return song_after(s, end_gap);
  }

  // The notes appended to s, whose instruments the caller has defined
  // and loaded; it ends end_gap ticks after the last event.
  RixSong song_after(RixSong s, long end_gap = 1) const {
    std::vector<Ev> sorted = events_;
    std::sort(sorted.begin(), sorted.end(), [](const Ev& a, const Ev& b) {
      if (a.tick != b.tick) return a.tick < b.tick;
      if (a.kind != b.kind) return a.kind < b.kind;
      return a.order < b.order;
    });
    long now = 0;
    for (const Ev& e : sorted) {
      wait(s, e.tick - now);
      now = e.tick;
      if (e.kind == kOn) {
        s.on(e.ch, e.midi);
      } else if (e.kind == kOff) {
        s.off(e.ch);
      } else if (e.kind == kVolume) {
        s.volume(e.ch, e.midi);
      } else {
        s.drum(static_cast<Drum>(e.midi));
      }
    }
    wait(s, end_gap);
    return s.end();
  }

 private:
  void wait(RixSong& s, long steps) const {
    if (units_ == RixSong::kUnitsPerTick) {
      s.wait(steps);
    } else {
      s.wait_units(steps * units_);
    }
  }

  // At one time: key-ups, then volumes, then key presses, then drum hits.
  enum Kind { kOff, kVolume, kOn, kHit };
  struct Ev {
    long tick;
    Kind kind;
    int ch;
    int midi;  // a press's note, a hit's drum, a volume's value
    std::size_t order;
  };
  int units_;
  std::vector<Ev> events_;
};

// The example song of the format notes: one note, MIDI 60 on channel 0,
// from tick 0 to tick 10; the song lasts 15 ticks.
inline RixSong single_note_song() {
  return RixSong().instrument(0, 0).on(0, 60).wait(10).off(0).wait(5).end();
}

// Three presses of one key at one pitch, three ticks apart: one note
// plainly, three with --full.
inline RixSong restrikes_song() {
  return RixSong(1)
      .define(0, fm_voice())
      .instrument(0, 0)
      .on(0, 60)
      .wait(3)
      .on(0, 60)
      .wait(3)
      .on(0, 60)
      .wait(3)
      .off(0)
      .wait(1)
      .end();
}

// Two patches taking turns on channels 0 and 1, a note each turn.
inline RixSong two_patches_song() {
  RixSong s(2);
  s.define(0, fm_voice()).define(1, fm_voice(30, 2, 3));
  for (int i = 0; i < 4; ++i) s.instrument(i % 2, i % 2).on(i % 2, 48 + 7 * i).wait(10).off(i % 2);
  return s.wait(5).end();
}

// Rhythm mode: each of the five drums struck in turn under a held note,
// bent a little further at each hit.
inline RixSong drums_and_a_bend_song() {
  RixSong s(1);
  s.rhythm_mode().define(0, fm_voice());
  for (int c = 0; c <= 10; ++c) s.instrument(c, 0);
  s.on(0, 60);
  for (const Drum d : kEveryDrum) s.drum(d, 50 + d).bend(0, 0x80 + 20 * d).wait(3);
  return s.off(0).wait(2).end();
}

// Rhythm mode: the five drums on two patches, the tom at several pitches,
// under a melody of two patches.
inline RixSong drums_under_a_melody() {
  RixSong s(3);
  const Instrument struck = struck_voice(10, 10, 10, 11, 9);
  Instrument noisy = struck;
  noisy.mod(Instrument::kFeedback, 7).car(Instrument::kMult, 5);
  s.rhythm_mode().define(0, fm_voice()).define(1, struck).define(2, noisy);
  s.instrument(0, 0).instrument(1, 1);
  for (int c = 6; c <= 10; ++c) s.instrument(c, 1 + c % 2);
  const Drum pattern[8] = {kBassDrum, kHiHat, kSnare, kHiHat, kBassDrum, kTom, kCymbal, kTom};
  for (int i = 0; i < 16; ++i) {
    if (i % 4 == 0) s.on(0, 60 + i).on(1, 50 + i);
    s.drum(pattern[i % 8], 40 + 3 * i).wait(5);
  }
  return s.off(0).off(1).wait(5).end();
}

// A random song: random instrument records (any word values, so every
// register field takes odd values too) and a few hundred ticks of random
// notes, bends, volume changes and, in rhythm mode (one song in three),
// drums, with hits and presses inside one tick and notes up to the top of
// the range.
inline RixSong random_song(std::mt19937& rng) {
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int instruments = 1 + pick(6);
  RixSong s(instruments);
  if (pick(3) == 0) s.rhythm_mode();
  for (int n = 0; n < instruments; ++n) {
    Instrument ins;
    for (int w = 0; w < 28; ++w) ins.set(w, pick(4) == 0 ? pick(2) : pick(16));
    ins.mod(Instrument::kLevel, pick(64)).car(Instrument::kLevel, pick(24));
    s.define(n, ins);
  }
  for (int c = 0; c < 11; ++c) s.instrument(c, pick(instruments));
  const int events = 20 + pick(200);
  for (int e = 0; e < events; ++e) {
    const int c = pick(11);
    switch (pick(9)) {
      case 0:
        s.instrument(c, pick(instruments));
        break;
      case 1:
        s.bend(c, pick(256));
        break;
      case 2:
        s.volume(c, pick(128));
        break;
      case 3:
        s.off(c);
        break;
      case 4:
        s.drum(static_cast<Drum>(pick(kDrums)), 12 + pick(96));
        break;
      default:
        s.on(c, pick(8) == 0 ? 88 + pick(8) : 24 + pick(60));
    }
    if (pick(3) != 0) s.wait(pick(12));
  }
  return s.wait(1 + pick(40)).end();
}

// A melody doubled on three channels held a few cents apart by bends
// set once before it, which stay set across its notes (the game's songs
// detune a doubled part so): channel 0 at the centre, 1 a step sharp, 2
// two steps flat; halfway through, channel 1 goes two steps sharp.
inline RixSong doubled_part() {
  RixSong s(1);
  s.define(0, fm_voice());
  for (int c = 0; c < 3; ++c) s.instrument(c, 0);
  s.bend(1, 0x86).bend(2, 0x75);
  const int melody[] = {60, 62, 64, 65, 67, 65, 64, 62, 60, 67, 72, 67};
  for (std::size_t i = 0; i < std::size(melody); ++i) {
    if (i == 6) s.bend(1, 0x8B);
    for (int c = 0; c < 3; ++c) s.on(c, melody[i]);
    s.wait(6);
    for (int c = 0; c < 3; ++c) s.off(c);
    s.wait(1);
  }
  return s.wait(10).end();
}

// A patch doubled on channels 0 and 1 over a part of its own on channel
// 2, then channel 0 at a third instrument: four tracks of a full file.
inline RixSong doubled_and_switched_song() {
  RixSong s(3);
  s.define(0, fm_voice()).define(1, fm_voice(30, 2, 3)).define(2, fm_voice(10, 4, 1));
  s.instrument(0, 0).instrument(1, 0).instrument(2, 1);
  for (const int note : {60, 62, 64, 65}) s.on(0, note).on(1, note).on(2, note - 12).wait(6);
  s.off(0).off(1).off(2).wait(1).instrument(0, 2);
  for (const int note : {67, 69, 71, 72}) s.on(0, note).wait(4);
  return s.off(0).wait(3).end();
}

// Nine notes a tick: every channel gets a new pitch at every tick, for
// ticks ticks, so the song has 9 * ticks notes.
inline RixSong dense_song(long ticks) {
  RixSong s;
  for (int c = 0; c < 9; ++c) s.instrument(c, 0);
  for (long t = 0; t < ticks; ++t) {
    for (int c = 0; c < 9; ++c) s.on(c, 30 + 5 * c + static_cast<int>((t + c) % 7));
    s.wait(1);
  }
  return s.end();
}

// One key held from the first tick past the tick cap.
inline RixSong idle_song() { return RixSong().instrument(0, 0).on(0, 60).wait(2'000'100).end(); }

// An archive of songs (.MKF) with an index of these offsets, little-endian
// 32-bit, then body: any index at all, for archives that are not well made.
inline std::vector<std::uint8_t> mkf_bytes(const std::vector<std::uint32_t>& offsets,
                                           const std::vector<std::uint8_t>& body = {}) {
  std::vector<std::uint8_t> out;
  for (const std::uint32_t o : offsets) {
    for (int shift = 0; shift < 32; shift += 8)
      out.push_back(static_cast<std::uint8_t>(o >> shift));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// An archive as the games pack one: an index of songs.size() + 1 offsets,
// the songs' starts and then the file's end, before the songs in order.
// An empty song makes an empty entry.
inline std::vector<std::uint8_t> mkf_archive(const std::vector<std::vector<std::uint8_t>>& songs) {
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint8_t> body;
  const auto index_bytes = static_cast<std::uint32_t>(4 * (songs.size() + 1));
  for (const std::vector<std::uint8_t>& song : songs) {
    offsets.push_back(index_bytes + static_cast<std::uint32_t>(body.size()));
    body.insert(body.end(), song.begin(), song.end());
  }
  offsets.push_back(index_bytes + static_cast<std::uint32_t>(body.size()));
  return mkf_bytes(offsets, body);
}

}  // namespace fmquill::testing

#endif  // FMQUILL_TESTS_RIX_SONG_H
