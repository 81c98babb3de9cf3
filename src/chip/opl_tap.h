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

// The rhythm register: tremolo and vibrato depth, rhythm mode, and the
// five drum keys.
//
//   BD  xx------  depth of tremolo (bit 7) and vibrato (bit 6)
//       --x-----  rhythm mode: channels 6-8 become the five drums
//       ---xxxxx  keys of bass drum, snare, tom, cymbal, hi-hat
constexpr int kRegBD = 0xBD;
constexpr bool rhythm_mode(int bd) { return (bd & 0x20) != 0; }
constexpr int drum_keys(int bd) { return rhythm_mode(bd) ? bd & 0x1F : 0; }

// Operator registers (20, 40, 60, 80, E0 + slot) belong to a channel by
// slot; each channel has a modulator and, three slots on, a carrier.
//   20  x-------  AM       40  xx------  key scale level
//       -x------  vibrato      --xxxxxx  Total Level (0.75 dB a step)
//       --x-----  EG type  60  xxxx----  attack   ----xxxx  decay
//       ---x----  KSR      80  xxxx----  sustain  ----xxxx  release
//       ----xxxx  MULT     E0  ------xx  wave select
// C0+c: bits 1-3 feedback, bit 0 connection (1: both operators sound).
constexpr int kModulatorSlots[kChannels] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
constexpr int modulator_slot(int channel) { return kModulatorSlots[channel]; }
constexpr int carrier_slot(int channel) { return modulator_slot(channel) + 3; }
constexpr int total_level(int reg40) { return reg40 & 0x3F; }

// Which operator sounds each drum (kDrums order): the bass drum is
// channel 6 (its carrier carries the level), the snare channel 7's
// carrier, the tom channel 8's modulator, the cymbal channel 8's carrier
// and the hi-hat channel 7's modulator; and each drum's key bit in BD.
struct DrumOperator {
  int channel;
  bool carrier;
};
constexpr DrumOperator kDrumOperators[kDrums] = {
    {6, true}, {7, true}, {8, false}, {8, true}, {7, false}};
constexpr int drum_slot(int d) {
  return kDrumOperators[d].carrier ? carrier_slot(kDrumOperators[d].channel)
                                   : modulator_slot(kDrumOperators[d].channel);
}
constexpr unsigned drum_bit(int d) { return 1u << (kDrums - 1 - d); }

// Bits of OPLTap::take_touched: channels 0-8, then the rhythm register.
constexpr unsigned kTouchedRhythm = 1u << kChannels;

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

  // What was written since the last call, then cleared: channels (bits
  // 0-8) and the rhythm register (kTouchedRhythm) written to; the
  // channels whose key went down or up at least once (bits 0-8); the
  // drums whose key went down or up (BD's bit layout, bits 0-4); the
  // channels whose patch registers (see PatchRegs) were written.
  struct Touched {
    unsigned channels, pressed, released, drums_pressed, drums_released, patches;
  };
  bool touched_anything() const { return touched_.channels != 0; }
  Touched take_touched() {
    const Touched t = touched_;
    touched_ = Touched{};
    return t;
  }

 private:
  Touched touched_{};
  std::uint8_t regs_[256] = {};
};

}  // namespace fmquill

#endif  // FMQUILL_OPL_TAP_H
