// The composed songs the fidelity test and its tools measure the pair
// on: voices of known patches in held and short notes, volume steps, a
// bend, one-tick presses, rhythm mode, and rhythm-mode songs of the real
// songs' instrument records, whole or with the drums alone.
#ifndef FMQUILL_TESTS_FIDELITY_SONGS_H
#define FMQUILL_TESTS_FIDELITY_SONGS_H

#include <vector>

#include "chip/registers.h"
#include "rix_song.h"

namespace fmquill::testing {

// A plucked voice: both operators fall away while the key is down.
inline Instrument plucked() {
  Instrument i = fm_voice(16, 1, 6);
  i.mod(Instrument::kEgType, 0).mod(Instrument::kDecay, 5).mod(Instrument::kSustain, 6);
  i.car(Instrument::kEgType, 0).car(Instrument::kDecay, 4).car(Instrument::kSustain, 3);
  return i;
}

// A pad: slow attacks, a decay to a held level, a long release.
inline Instrument pad() {
  Instrument i = fm_voice(24, 1, 3);
  i.mod(Instrument::kAttack, 5).mod(Instrument::kDecay, 3).mod(Instrument::kSustain, 4);
  i.car(Instrument::kAttack, 6).car(Instrument::kDecay, 2).car(Instrument::kSustain, 2);
  return i;
}

// A bright voice: feedback and a doubled carrier.
inline Instrument bright() {
  Instrument i = fm_voice(8, 2, 7);
  i.mod(Instrument::kFeedback, 5).car(Instrument::kKsr, 1);
  return i;
}

// Held and short notes of four voices on four channels, overlapping.
inline RixSong ensemble() {
  RixSong s(4);
  s.define(0, fm_voice()).define(1, plucked()).define(2, pad()).define(3, bright());
  for (int c = 0; c < 4; ++c) s.instrument(c, c);
  const int melody[] = {60, 64, 67, 72, 71, 67, 64, 62};
  for (int bar = 0; bar < 4; ++bar) {
    s.on(2, 48 + 5 * (bar % 2));  // the pad holds each bar
    for (int i = 0; i < 8; ++i) {
      if (i % 4 == 0) s.on(0, melody[(bar + i) % 8]);
      s.on(1, 72 + melody[i] % 12).wait(3).off(1);
      if (i % 2 == 1)
        s.on(3, 84 - 2 * i).wait(2).off(3).wait(4);
      else
        s.wait(6);
      if (i % 4 == 3) s.off(0);
    }
    s.off(2).wait(6);
  }
  return s.wait(60).end();
}

// Volume steps during held notes and between them.
inline RixSong volumes() {
  RixSong s(2);
  s.define(0, fm_voice()).define(1, plucked());
  s.instrument(0, 0).instrument(1, 1);
  for (int i = 0; i < 6; ++i) {
    s.volume(0, 0x7F - 16 * i).on(0, 55 + 2 * i).wait(20);
    s.volume(0, 0x40 + 8 * i).wait(20).off(0);
    s.volume(1, 0x30 + 16 * i).on(1, 67 + i).wait(8).off(1).wait(4);
  }
  return s.wait(40).end();
}

// A held note bent up and down, and a second voice steady beside it.
inline RixSong bend() {
  RixSong s(2);
  s.define(0, fm_voice(18, 1, 4)).define(1, pad());
  s.instrument(0, 0).instrument(1, 1).on(1, 48).on(0, 64).wait(20);
  for (int step = 0; step <= 16; ++step) s.bend(0, 0x80 + 7 * step).wait(3);
  for (int step = 16; step >= -16; --step) s.bend(0, 0x80 + 7 * step).wait(2);
  s.bend(0, 0x80).wait(20).off(0).off(1);
  return s.wait(40).end();
}

// Keys pressed for one tick each on a percussive patch whose carrier
// decays faster than it releases: on the chip each note falls at its
// release rate from where its key went up, where a sample holding the
// decay would go on falling at the decay's rate.
inline RixSong one_tick_presses() {
  RixSong s(1);
  s.define(0, struck_voice(24, 4, 6, 7, 10)).instrument(0, 0);
  for (int i = 0; i < 16; ++i) s.on(0, 60 + i * 5 % 12).wait(1).off(0).wait(20);
  return s.wait(40).end();
}

// Rhythm mode: the five drums under a melody on channel 0.
inline RixSong rhythm() {
  RixSong s(2);
  // A drum: a fast fall and no sustain.
  s.rhythm_mode().define(0, fm_voice()).define(1, struck_voice(10, 8, 7, 6, 8));
  s.instrument(0, 0);
  for (int c = 6; c <= 10; ++c) s.instrument(c, 1);
  const Drum pattern[8] = {kBassDrum, kHiHat, kSnare, kHiHat, kBassDrum, kTom, kSnare, kCymbal};
  for (int bar = 0; bar < 3; ++bar) {
    for (int i = 0; i < 8; ++i) {
      if (i % 2 == 0) s.on(0, 60 + 2 * i);
      s.drum(pattern[i], 36 + 12 * (pattern[i] % 2)).wait(8);
      if (i % 2 == 1) s.off(0);
    }
  }
  return s.wait(40).end();
}

// Rhythm-mode songs with RI051's instruments, whole or with the drums
// alone (the melodic notes left out, everything else as in the whole).
enum class Part { kWhole, kDrums };

// The drums' instruments: the bass drum takes a whole record, the others
// its modulator's half (channel 7 and 8's operators, 0x97-0x9A).
inline RixSong rhythm_kit(const std::vector<Instrument>& records,
                          const int (&drum_records)[kDrums]) {
  RixSong s(static_cast<int>(records.size()));
  s.rhythm_mode();
  for (std::size_t n = 0; n < records.size(); ++n) s.define(static_cast<int>(n), records[n]);
  for (const Drum d : kEveryDrum) s.instrument(6 + d, drum_records[d]);
  s.instrument(0, 0).instrument(1, 2);
  return s;
}

// A melodic line over the drums: a held chord tone and a tune.
inline void melody(RixSong& s, Part part, int step) {
  if (part == Part::kDrums) return;
  const int tune[8] = {67, 69, 71, 74, 72, 71, 69, 67};
  if (step % 8 == 0) s.off(0).on(0, 55 + (step / 8) % 2 * 5);
  s.off(1).on(1, tune[step % 8]);
}

// A drum part as usually written: percussive patches on all five
// voices, the bass drum at two tunings, a tom fill at four pitches.
inline RixSong usual_drums(const std::vector<Instrument>& records, Part part) {
  RixSong s = rhythm_kit(records, {6, 5, 6, 8, 7});
  for (int bar = 0; bar < 4; ++bar) {
    for (int i = 0; i < 8; ++i) {
      melody(s, part, bar * 8 + i);
      if (i % 4 == 0) s.drum(kBassDrum, bar % 2 == 0 ? 36 : 43);
      if (i % 4 == 2) s.drum(kSnare, 60);
      if (bar == 3 && i >= 4) s.drum(kTom, 60 - 5 * (i - 4));
      s.drum(i % 2 == 0 ? kHiHat : kCymbal, 72).wait(9);
    }
  }
  return s.off(0).off(1).wait(60).end();
}

// Snare and tom on held patches (EG type set), each held for a bar.
inline RixSong held_drums(const std::vector<Instrument>& records, Part part) {
  RixSong s = rhythm_kit(records, {6, 2, 1, 8, 7});
  for (int bar = 0; bar < 4; ++bar) {
    s.drum(bar % 2 == 0 ? kSnare : kTom, 48 + 5 * bar);
    for (int i = 0; i < 8; ++i) {
      melody(s, part, bar * 8 + i);
      if (i % 2 == 0) s.drum(kBassDrum, 36);
      s.wait(9);
    }
    s.drum(bar % 2 == 0 ? kSnare : kTom, 0).wait(4);
  }
  return s.off(0).off(1).wait(60).end();
}

// Hits pressed and released inside one tick, and a held snare whose
// channel 7 the tom retunes while it sounds.
inline RixSong short_and_retuned(const std::vector<Instrument>& records, Part part) {
  RixSong s = rhythm_kit(records, {6, 2, 6, 8, 7});
  for (int i = 0; i < 8; ++i) {
    melody(s, part, i);
    s.drum(kHiHat, 72).drum(kHiHat, 0).drum(kBassDrum, 36).drum(kBassDrum, 0).wait(9);
  }
  s.drum(kSnare, 55);
  for (int i = 0; i < 8; ++i) {
    melody(s, part, 8 + i);
    s.drum(kTom, 43 + 3 * i).wait(9);
  }
  s.drum(kSnare, 0);
  return s.off(0).off(1).wait(60).end();
}

// An FM bass drum (RI051's third record: the modulator at Total Level 8
// with feedback 6, in series) on beats 1 and 3.
inline RixSong fm_bass_drum(const std::vector<Instrument>& records, Part part) {
  RixSong s = rhythm_kit(records, {2, 5, 6, 8, 7});
  for (int step = 0; step < 32; ++step) {
    melody(s, part, step);
    if (step % 4 == 0) s.drum(kBassDrum, 36);
    s.wait(9);
  }
  return s.off(0).off(1).wait(60).end();
}

// A held tom (RI051's second record, EG type set) struck at four
// pitches, a beat each, the last left ringing.
inline RixSong ringing_toms(const std::vector<Instrument>& records, Part part) {
  RixSong s = rhythm_kit(records, {6, 5, 1, 8, 7});
  for (int step = 0; step < 16; ++step) {
    melody(s, part, step);
    if (step % 2 == 0 && step < 8) s.drum(kTom, 60 - 5 * (step / 2));
    s.wait(9);
  }
  return s.off(0).off(1).wait(60).end();
}

// Whether drum sounds with patch: the bass drum with its carrier, the
// others with its modulator, below the silent level.
inline bool sounds_on(const Instrument& patch, Drum drum) {
  const int level =
      drum == kBassDrum ? Instrument::kCarrier + Instrument::kLevel : Instrument::kLevel;
  return patch.words[level] < kSilentLevel;
}

// One record as the patch of every drum whose operator it sounds (the
// bass drum takes the whole record and sounds with its carrier, the
// others take its modulator's half; an operator at the silent level,
// Total Level 63, makes no drum patch): a bar of the tom at four
// pitches, each left ringing, over the bass drum, then three bars of the
// bass drum on 1 and 3 at two tunings, the snare on 2 and 4, the hi-hat
// on every eighth and the cymbal at the start of bars 2 and 4. The tom
// goes first: it sets the pitches the snare, cymbal and hi-hat run at,
// and retuning them under a ringing snare would leave the kit's tail at
// its old pitch (a limit of the kit).
inline RixSong record_part(const std::vector<Instrument>& records, Part part) {
  const int drums = static_cast<int>(records.size()) - 1;
  RixSong s = rhythm_kit(records, {drums, drums, drums, drums, drums});
  const auto hit = [&](Drum d, int param) {
    if (sounds_on(records.back(), d)) s.drum(d, param);
  };
  for (int bar = 0; bar < 4; ++bar) {
    for (int i = 0; i < 8; ++i) {
      melody(s, part, bar * 8 + i);
      if (i % 4 == 0) hit(kBassDrum, bar % 2 == 0 ? 36 : 43);
      if (bar == 0) {
        if (i % 2 == 0) hit(kTom, 60 - 5 * (i / 2));
      } else {
        if (i % 4 == 2) hit(kSnare, 60);
        if (i == 0 && bar % 2 == 1) hit(kCymbal, 72);
        hit(kHiHat, 72);
      }
      s.wait(9);
    }
  }
  return s.off(0).off(1).wait(60).end();
}

}  // namespace fmquill::testing

#endif  // FMQUILL_TESTS_FIDELITY_SONGS_H
