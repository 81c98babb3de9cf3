// Pitch: the MIDI note number of a channel's registers, the registers of
// the RIX player's notes, and the chip's own frequency.
#ifndef FMQUILL_CHIP_PITCH_H
#define FMQUILL_CHIP_PITCH_H

#include <cstdint>

#include "chip/registers.h"

namespace fmquill {

// The MIDI scale: note kConcertANote is concert A, kConcertA Hz, and each
// of the kSemitones semitones of an octave is an equal step of it.
constexpr double kConcertA = 440.0;
constexpr int kConcertANote = 69;
constexpr int kSemitones = 12;

// Hz per F-Number step at Block 0: the master clock divided by 72 and by
// 2^21. The data sheet divides by 2^20; the larger divisor puts every
// note one octave lower, which is where the RIX player's own note table
// lands on the MIDI scale (its note i is MIDI note i).
constexpr double kHzPerStep = kChipClock / (72.0 * (1 << 21));

// MIDI note number (0-127) of a keyed channel with these register values.
// F-Number 0 gives 0; everything else is clamped into 0-127.
int midi_note(int a0, int b0);
int midi_note(Pitch p);

// The RIX player's F-Numbers of the twelve semitones of a Block.
constexpr int kPlayerFNumbers[12] = {343, 364, 385, 408, 433, 459, 486, 515, 546, 579, 614, 650};

// The highest note the player plays: internal notes are clamped to 95.
constexpr int kHighestPlayerNote = 8 * 12 - 1;

// The pitch registers, key down, of MIDI note n (0 up) as the player sets
// them: Block n / 12 (at most 7), the F-Number of semitone n % 12.
constexpr PitchRegs player_pitch(int n) {
  const int b = n / 12 < kHighestBlock ? n / 12 : kHighestBlock;
  return pitch_regs(kPlayerFNumbers[n % 12], b, true);
}

// The frequency the chip plays at with these registers: the data sheet's,
// an octave above the note's MIDI name.
double chip_hz(int a0, int b0);

// Movement in cents from one pitch (A0, B0) to another, or a huge value
// when either has F-Number 0, which has no pitch to move from.
double cents_between(int a0_from, int b0_from, int a0_to, int b0_to);
double cents_between(Pitch from, Pitch to);

// Cents from the equal-tempered pitch of note number midi_note(p) to the
// pitch the chip sounds with p (the player's own tuning sits up to about
// 9 cents sharp of it), within half a semitone: 0 for F-Number 0, and a
// pitch beyond MIDI's notes keeps to the nearest half semitone.
double cents_above_note(Pitch p);

// Note numbers already worked out, by Block and F-Number. Songs reuse a
// few dozen pitches, and the logarithm is the dearest step of sampling.
class NoteCache {
 public:
  NoteCache();
  int operator()(int a0, int b0) { return (*this)(pitch_bits(a0, b0)); }
  int operator()(Pitch p) {
    std::int8_t& cached = notes_[p];
    if (cached < 0) cached = static_cast<std::int8_t>(midi_note(p));
    return cached;
  }

 private:
  std::int8_t notes_[kPitchValues];  // -1 where not yet worked out
};

// The same for cents_above_note, where every note's tuning is needed.
class DetuneCache {
 public:
  DetuneCache();
  float operator()(Pitch p) {
    float& cached = cents_[p];
    if (cached != cached) cached = static_cast<float>(cents_above_note(p));
    return cached;
  }

 private:
  float cents_[kPitchValues];  // NaN where not yet worked out
};

}  // namespace fmquill

#endif  // FMQUILL_CHIP_PITCH_H
