// The register tap: AdPlug's emulated OPL2 chip, plus a copy of each
// channel's frequency registers for the note sampler to read.
#ifndef FMQUILL_OPL_TAP_H
#define FMQUILL_OPL_TAP_H

#include <adplug/emuopl.h>

#include <cstdint>

#include "song.h"

namespace fmquill {

// The two frequency registers of channel c (0-8):
//
//   A0+c  xxxxxxxx  F-Number, bits 0-7
//   B0+c  --x-----  key on
//         ---xxx--  Block (octave)
//         ------xx  F-Number, bits 8-9
//
// Bits 6 and 7 of B0+c are unused by the chip and ignored here. These
// accessors are the only place that knows the bit layout.
constexpr int kRegA0 = 0xA0;
constexpr int kRegB0 = 0xB0;

constexpr bool key_down(int b0) { return (b0 & 0x20) != 0; }
constexpr int block(int b0) { return (b0 >> 2) & 0x07; }
constexpr int f_number(int a0, int b0) { return ((b0 & 0x03) << 8) | a0; }

// MIDI note number (0-127) of a keyed channel with these register values.
// F-Number 0 gives 0; everything else is clamped into 0-127.
int midi_note(int a0, int b0);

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

  std::int32_t reg_a0[kChannels];
  std::int32_t reg_b0[kChannels];

 private:
  unsigned changed_ = (1u << kChannels) - 1;
};

}  // namespace fmquill

#endif  // FMQUILL_OPL_TAP_H
