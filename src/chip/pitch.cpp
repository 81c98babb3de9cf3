/*
 * Converts the chip's F-Number and Block into MIDI notes, hertz and cents. The register-pair and
 * Pitch overloads unpack to the same two numbers and share one calculation, so they agree.
 * F-Number 0 is handled before any rounding or difference.
 */
#include "chip/pitch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fmquill {

namespace {

constexpr long kLowestNote = 0;
constexpr long kHighestNote = 127;

// The pitch in semitones on the MIDI scale; 0 Hz gives minus infinity.
double semitones_of(int f_number, int block) {
  const double hz = f_number * kHzPerStep * static_cast<double>(1 << block);
  return std::log2(hz / kConcertA) * kSemitones + kConcertANote;
}

int note_of(int f_number, int block) {
  // Minus infinity must not reach lround, whose result for it is unspecified.
  if (f_number == 0) return 0;
  const long n = std::lround(semitones_of(f_number, block));
  if (n < kLowestNote) return static_cast<int>(kLowestNote);
  if (n > kHighestNote) return static_cast<int>(kHighestNote);
  return static_cast<int>(n);
}

double cents_of(int f_from, int block_from, int f_to, int block_to) {
  if (f_from == 0 || f_to == 0) return f_from == f_to ? 0.0 : HUGE_VAL;
  // Block counts octaves: from F-Number 300 in block 4 to 600 in block 3 is 1 + 3 - 4 octaves, so
  // 0 cents.
  return 1200.0 * (std::log2(static_cast<double>(f_to) / f_from) + block_to - block_from);
}

}  // namespace

int midi_note(int a0, int b0) { return note_of(f_number(a0, b0), block(b0)); }

int midi_note(Pitch p) { return note_of(pitch_f_number(p), pitch_block(p)); }

double chip_hz(int a0, int b0) {
  return f_number(a0, b0) * kChipRate * std::pow(2.0, block(b0)) / (1 << 20);
}

double cents_between(int a0_from, int b0_from, int a0_to, int b0_to) {
  return cents_of(f_number(a0_from, b0_from), block(b0_from), f_number(a0_to, b0_to), block(b0_to));
}

double cents_between(Pitch from, Pitch to) {
  return cents_of(pitch_f_number(from), pitch_block(from), pitch_f_number(to), pitch_block(to));
}

double cents_above_note(Pitch p) {
  const int f = pitch_f_number(p);
  if (f == 0) return 0.0;
  const int b = pitch_block(p);
  const double cents = 100.0 * (semitones_of(f, b) - note_of(f, b));
  // Below note 0 the note stays 0 while the pitch falls on: at -3.2 semitones the difference is
  // -320 cents, held to -50.
  return std::clamp(cents, -50.0, 50.0);
}

NoteCache::NoteCache() { std::fill(std::begin(notes_), std::end(notes_), -1); }

DetuneCache::DetuneCache() {
  // NaN equals nothing, itself included, so == cannot find an entry that still holds it.
  std::fill(std::begin(cents_), std::end(cents_), std::numeric_limits<float>::quiet_NaN());
}

}  // namespace fmquill
