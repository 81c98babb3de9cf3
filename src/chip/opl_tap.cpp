#include "chip/opl_tap.h"

#include <array>

namespace fmquill {

namespace {

// For every register, what a write to it touches: operator registers
// their slot's channel, A0-C8 their channel, BD the rhythm bit and the
// three channels it can take over; as patch registers, the operator
// registers, C0-C8, and BD with its depth bits for all nine.
constexpr int kPatchShift = WatchingTap::kPatchShift;
constexpr std::array<std::uint32_t, 256> touch_table() {
  std::array<std::uint32_t, 256> t{};
  for (int c = 0; c < kChannels; ++c) {
    const std::uint32_t both = 1u << c | 1u << (c + kPatchShift);
    for (int base : kOperatorBases) {
      t[base + modulator_slot(c)] = both;
      t[base + carrier_slot(c)] = both;
    }
    t[kRegA0 + c] = 1u << c;
    t[kRegB0 + c] = 1u << c | WatchingTap::kKeyRegister;
    t[kRegC0 + c] = both;
  }
  t[kRegBD] = kTouchedRhythm | kRhythmChannels | kAllChannels << kPatchShift;
  return t;
}
constexpr std::array<std::uint32_t, 256> kTouches = touch_table();

// For every register, the bit of the channel whose frequency registers it
// is (A0-A8, B0-B8), or none: what a change of its value changes for the
// plain sampler.
constexpr std::array<std::uint16_t, 256> frequency_channel_table() {
  std::array<std::uint16_t, 256> t{};
  for (int c = 0; c < kChannels; ++c) {
    t[kRegA0 + c] = static_cast<std::uint16_t>(1u << c);
    t[kRegB0 + c] = static_cast<std::uint16_t>(1u << c);
  }
  return t;
}
constexpr std::array<std::uint16_t, 256> kFrequencyChannels = frequency_channel_table();

}  // namespace

OPLTap::OPLTap() : CEmuopl(kSampleRate, true, false) {}

WatchingTap::WatchingTap() : CEmuopl(kSampleRate, true, false) {}

// Presses and releases are changes of the key as the chip sees it: a
// key-up written to a key already up releases nothing.
void WatchingTap::write(int reg, int val) {
  const int r = reg & 0xFF;
  const int v = val & 0xFF;
  const int old = regs_[r];
  regs_[r] = static_cast<std::uint8_t>(v);
  const std::uint32_t touches = kTouches[r];
  written_ |= touches;
  if ((touches & kKeyRegister) != 0) {
    const unsigned bit = 1u << (r - kRegB0);
    if (key_down(v) && !key_down(old)) keys_.pressed |= bit;
    if (!key_down(v) && key_down(old)) keys_.released |= bit;
  } else if ((touches & kTouchedRhythm) != 0) {
    const unsigned before = static_cast<unsigned>(drum_keys(old));
    const unsigned after = static_cast<unsigned>(drum_keys(v));
    keys_.drums_pressed |= after & ~before;
    keys_.drums_released |= before & ~after;
  }
  CEmuopl::write(reg, val);
}

WatchingTap::Touched WatchingTap::take_touched() {
  Touched t = keys_;
  t.channels = written_ & kChannelBits;
  t.patches = written_ >> kPatchShift;
  keys_ = Touched{};
  written_ = 0;
  return t;
}

void OPLTap::write(int reg, int val) {
  // Only the low byte selects a register; a write to the second chip of a
  // dual-chip setup lands on the same copies, as the copies know register
  // numbers only.
  const int r = reg & 0xFF;
  const auto v = static_cast<std::uint8_t>(val);
  if (regs_[r] != v) {
    regs_[r] = v;
    changed_ |= kFrequencyChannels[r];
  }
  CEmuopl::write(reg, val);
}

}  // namespace fmquill
