// The register taps: AdPlug's emulated OPL2 chip, plus what a sampler
// reads of the registers after each tick.
#ifndef FMQUILL_CHIP_OPL_TAP_H
#define FMQUILL_CHIP_OPL_TAP_H

#include <adplug/emuopl.h>

#include <cstdint>

#include "chip/registers.h"

namespace fmquill {

// The plain conversion's tap: a copy of each channel's frequency
// registers (A0-A8, B0-B8) for the note sampler.
class OPLTap final : public CEmuopl {
 public:
  OPLTap();

  // Copies A0-A8 and B0-B8 (low eight bits of reg and val), then hands
  // every write, unchanged, to the emulated chip.
  void write(int reg, int val) override;

  // Channels whose copied registers changed value since the last call,
  // one bit per channel; clears the set. A freshly made tap reports all
  // nine, so the first sampling looks at every channel.
  unsigned take_changed() {
    unsigned changed = changed_;
    changed_ = 0;
    return changed;
  }

  // The copied A0 and B0 of channel c (0-8); 0 until written.
  int a0(int c) const { return regs_[kRegA0 + c]; }
  int b0(int c) const { return regs_[kRegB0 + c]; }

 private:
  unsigned changed_ = kAllChannels;
  // Every register's last value, though only A0-A8 and B0-B8 are read:
  // one array indexed by the register itself spares the tap, at every
  // write, the tests of which range the register is in (dense-20k's
  // 720,000 writes, nearly all of them to A0-B8: 17 instructions a write
  // with the tests, 8 without).
  std::uint8_t regs_[256] = {};
};

// Bits of WatchingTap::Touched::channels: channels 0-8, then the rhythm
// register.
constexpr unsigned kTouchedRhythm = 1u << kChannels;

// The tap of the full conversion: AdPlug's emulated chip, plus the whole
// register file and what each tick wrote. A class of its own, so that
// neither tap pays at every write for what only the other's sampler
// reads.
class WatchingTap final : public CEmuopl {
 public:
  WatchingTap();

  // Records the write (low eight bits of reg and val), then hands it,
  // unchanged, to the emulated chip.
  void write(int reg, int val) override;

  // The last value written to every register; 0 where nothing was.
  const std::uint8_t* regs() const { return regs_; }

  // What was written since the last take_touched.
  struct Touched {
    unsigned channels;        // channels (bits 0-8) and kTouchedRhythm written to
    unsigned pressed;         // channels whose key went down at least once
    unsigned released;        // channels whose key went up at least once
    unsigned drums_pressed;   // drums whose key went down (BD's bits 0-4)
    unsigned drums_released;  // drums whose key went up
    unsigned patches;         // channels whose patch registers (PatchRegs) were written
  };
  // Every register that touches a patch touches its channel too, so any
  // bit at all means a channel or the rhythm register was written.
  bool touched_anything() const { return written_ != 0; }

  // What was written since the last call; clears it. Out of line: most
  // ticks never call it, and inlined it would cost them all a register.
  Touched take_touched();

  // What a write to each register touches: in the low half the bits of
  // Touched::channels (and kKeyRegister for B0-B8), in the high half
  // those of Touched::patches.
  static constexpr int kPatchShift = 16;
  static constexpr std::uint32_t kChannelBits = kAllChannels | kTouchedRhythm;
  static constexpr std::uint32_t kKeyRegister = 1u << 15;

 private:
  std::uint32_t written_ = 0;  // the touches of every register written, or-ed
  Touched keys_{};             // presses and releases; channels and patches unused
  std::uint8_t regs_[256] = {};
};

}  // namespace fmquill

#endif  // FMQUILL_CHIP_OPL_TAP_H
