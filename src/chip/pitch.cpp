#include "chip/pitch.h"

#include <algorithm>
#include <cmath>

namespace fmquill {

namespace {

constexpr long kLowestNote = 0;
constexpr long kHighestNote = 127;

int note_of(int f_number, int block) {
  const double hz = f_number * kHzPerStep * static_cast<double>(1 << block);
  if (!(hz > 0.0)) return 0;
  const long n = std::lround(std::log2(hz / kConcertA) * kSemitones + kConcertANote);
  if (n < kLowestNote) return static_cast<int>(kLowestNote);
  if (n > kHighestNote) return static_cast<int>(kHighestNote);
  return static_cast<int>(n);
}

double cents_of(int f_from, int block_from, int f_to, int block_to) {
  if (f_from == 0 || f_to == 0) return f_from == f_to ? 0.0 : HUGE_VAL;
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

NoteCache::NoteCache() { std::fill(std::begin(notes_), std::end(notes_), -1); }

}  // namespace fmquill
