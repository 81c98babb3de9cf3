#include "chip/pitch.h"

#include <algorithm>
#include <cmath>

namespace fmquill {

namespace {

constexpr double kConcertA = 440.0;
constexpr int kConcertANote = 69;
constexpr int kSemitones = 12;
constexpr long kLowestNote = 0;
constexpr long kHighestNote = 127;

}  // namespace

int midi_note(int a0, int b0) {
  const double hz = f_number(a0, b0) * kHzPerStep * static_cast<double>(1 << block(b0));
  if (!(hz > 0.0)) return 0;
  const long n = std::lround(std::log2(hz / kConcertA) * kSemitones + kConcertANote);
  if (n < kLowestNote) return static_cast<int>(kLowestNote);
  if (n > kHighestNote) return static_cast<int>(kHighestNote);
  return static_cast<int>(n);
}

double chip_hz(int a0, int b0) {
  return f_number(a0, b0) * kChipRate * std::pow(2.0, block(b0)) / (1 << 20);
}

double cents_between(int a0_from, int b0_from, int a0_to, int b0_to) {
  const int from = f_number(a0_from, b0_from);
  const int to = f_number(a0_to, b0_to);
  if (from == 0 || to == 0) return from == to ? 0.0 : HUGE_VAL;
  return 1200.0 * (std::log2(static_cast<double>(to) / from) + block(b0_to) - block(b0_from));
}

NoteCache::NoteCache() { std::fill(std::begin(notes_), std::end(notes_), -1); }

}  // namespace fmquill
