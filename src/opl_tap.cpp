#include "opl_tap.h"

#include <cmath>

namespace fmquill {

namespace {

// CEmuopl's constructor arguments: sample rate, 16-bit, stereo. The chip
// never renders a sample here, but it is built as a player would build it.
constexpr int kSampleRate = 44100;

// Hz per F-Number step at Block 0: the OPL2 master clock (3,579,545 Hz)
// divided by 72 and by 2^21. The data sheet divides by 2^20; the larger
// divisor puts every note one octave lower, which is where the RIX
// player's own note table lands on the MIDI scale (its note i is MIDI i).
constexpr double kHzPerStep = 0.023706389798058405;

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

OPLTap::OPLTap() : CEmuopl(kSampleRate, true, false), reg_a0{}, reg_b0{} {}

void OPLTap::write(int reg, int val) {
  // Only the low byte selects a register; a write to the second chip of a
  // dual-chip setup lands on the same copies, as the copies know register
  // numbers only.
  const int r = reg & 0xFF;
  std::int32_t* copy = nullptr;
  if (r >= kRegA0 && r < kRegA0 + kChannels) {
    copy = &reg_a0[r - kRegA0];
  } else if (r >= kRegB0 && r < kRegB0 + kChannels) {
    copy = &reg_b0[r - kRegB0];
  }
  const int v = val & 0xFF;
  if (copy != nullptr && *copy != v) {
    *copy = v;
    changed_ |= 1u << (r & 0x0F);
  }
  CEmuopl::write(reg, val);
}

}  // namespace fmquill
