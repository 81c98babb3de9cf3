// The OPL2's register map, drawn once: every register base, every field
// the program reads or writes, and the numbers of the chip itself. Code
// elsewhere names registers and fields through these and never by bare
// numbers or shifts.
#ifndef FMQUILL_CHIP_REGISTERS_H
#define FMQUILL_CHIP_REGISTERS_H

#include <array>
#include <cstdint>

namespace fmquill {

// The chip: its master clock, and the sample rate it computes at (the
// clock over 72). AdPlug's CEmuopl resamples that to the rate it is built
// with; the player, the taps and the bank's renders all build it at 44.1
// kHz, 16-bit, mono.
constexpr double kChipClock = 3'579'545.0;
constexpr double kChipRate = 49716.0;  // kChipClock / 72, as the data sheet rounds it
constexpr int kSampleRate = 44100;

// The nine melodic channels of one OPL2, 0-8; OPL2 channel c plays on
// MIDI channel c.
constexpr int kChannels = 9;
constexpr unsigned kAllChannels = (1u << kChannels) - 1;

// --- Register bases --------------------------------------------------------
//
// Operator registers (base + slot; each channel has a modulator and,
// three slots on, a carrier):
//   20  x-------  AM (tremolo)      40  xx------  key scale level
//       -x------  vibrato               --xxxxxx  Total Level (0.75 dB a step)
//       --x-----  EG type (sustain)  60  xxxx----  attack rate
//       ---x----  KSR                   ----xxxx  decay rate
//       ----xxxx  multiplier         80  xxxx----  sustain level (3 dB a step)
//                                       ----xxxx  release rate
//                                    E0  ------xx  wave select
// Channel registers (base + channel):
//   A0  xxxxxxxx  F-Number, bits 0-7
//   B0  --x-----  key on
//       ---xxx--  Block (octave)
//       ------xx  F-Number, bits 8-9    (bits 6-7 unused by the chip)
//   C0  ----xxx-  feedback
//       -------x  connection (1: both operators sound)
// The rhythm register:
//   BD  xx------  depth of tremolo (bit 7) and vibrato (bit 6)
//       --x-----  rhythm mode: channels 6-8 become the five drums
//       ---xxxxx  keys of bass drum, snare, tom, cymbal, hi-hat
// And 01, whose bit 5 lets E0 choose waves other than the sine.
constexpr int kRegWaveEnable = 0x01;
constexpr int kRegCharacter = 0x20;
constexpr int kRegLevel = 0x40;
constexpr int kRegAttackDecay = 0x60;
constexpr int kRegSustainRelease = 0x80;
constexpr int kRegA0 = 0xA0;
constexpr int kRegB0 = 0xB0;
constexpr int kRegBD = 0xBD;
constexpr int kRegC0 = 0xC0;
constexpr int kRegWave = 0xE0;

// The five operator register bases, for walking all of an operator.
constexpr int kOperatorBases[] = {kRegCharacter, kRegLevel, kRegAttackDecay, kRegSustainRelease,
                                  kRegWave};

constexpr int kWavesEnabled = 0x20;  // 01

// --- Operator slots ----------------------------------------------------------

constexpr int kModulatorSlots[kChannels] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
constexpr int modulator_slot(int channel) { return kModulatorSlots[channel]; }
constexpr int carrier_slot(int channel) { return modulator_slot(channel) + 3; }
constexpr int kLastSlot = carrier_slot(kChannels - 1);

// --- Fields ------------------------------------------------------------------

// Every bit of a register.
constexpr int kEveryBit = 0xFF;

// 20
constexpr int kAm = 0x80;
constexpr int kVibrato = 0x40;
constexpr int kEgType = 0x20;
constexpr int kKsr = 0x10;
constexpr int kMultiplierBits = 0x0F;
constexpr bool eg_sustains(int reg20) { return (reg20 & kEgType) != 0; }
constexpr bool ksr(int reg20) { return (reg20 & kKsr) != 0; }

// 40
constexpr int kKslBits = 0xC0;
constexpr int kTotalLevelBits = 0x3F;
constexpr int kSilentLevel = kTotalLevelBits;  // 47.25 dB down, the most the chip attenuates
// The attenuation of one step of Total Level.
constexpr double kDbPerTotalLevel = 0.75;
constexpr int total_level(int reg40) { return reg40 & kTotalLevelBits; }
constexpr int key_scale_level(int reg40) { return reg40 & kKslBits; }

// 60 and 80: four-bit rates and the sustain level.
constexpr int attack_rate(int reg60) { return reg60 >> 4 & 0x0F; }
constexpr int decay_rate(int reg60) { return reg60 & 0x0F; }
constexpr int sustain_level(int reg80) { return reg80 >> 4 & 0x0F; }
constexpr int release_rate(int reg80) { return reg80 & 0x0F; }
// 60 with its decay rate cleared: the envelope holds full level after the attack.
constexpr int without_decay(int reg60) { return reg60 & 0xF0; }

// E0 and C0
constexpr int kWaveBits = 0x03;
constexpr int wave(int reg_e0) { return reg_e0 & kWaveBits; }
constexpr int kFeedbackConnectionBits = 0x0F;
constexpr int kFeedbackBits = 0x0E;
constexpr bool additive(int reg_c0) { return (reg_c0 & 0x01) != 0; }

// A0 and B0
constexpr int kKeyOn = 0x20;
constexpr int kHighestBlock = 7;
constexpr bool key_down(int b0) { return (b0 & kKeyOn) != 0; }
constexpr int block(int b0) { return (b0 >> 2) & 0x07; }
constexpr int f_number(int a0, int b0) { return ((b0 & 0x03) << 8) | a0; }
constexpr int without_key(int b0) { return b0 & ~kKeyOn; }
// B0's Block and F-Number bits: all it says of the pitch.
constexpr int kBlockFNumberBits = 0x1F;
// The key code that key scaling reads: Block and the F-Number's top bit.
constexpr int key_code(int b0) { return block(b0) * 2 + (b0 >> 1 & 1); }

// A channel's pitch as its registers hold it, key aside: Block and
// F-Number together, 13 bits (B0's low five above A0).
using Pitch = std::uint16_t;
constexpr Pitch pitch_bits(int a0, int b0) {
  return static_cast<Pitch>((b0 & kBlockFNumberBits) << 8 | a0);
}
constexpr int kPitchValues = 1 << 13;
constexpr int pitch_f_number(Pitch p) { return p & 0x3FF; }
constexpr int pitch_block(Pitch p) { return p >> 10 & 0x07; }

// The two registers of a pitch.
struct PitchRegs {
  int a0, b0;
};
constexpr PitchRegs pitch_regs(int f_number, int block, bool key) {
  return PitchRegs{f_number & 0xFF,
                   (key ? kKeyOn : 0) | (block & 0x07) << 2 | (f_number >> 8 & 0x03)};
}

// BD
constexpr int kDepthBits = 0xC0;
constexpr int kRhythmMode = 0x20;
constexpr int kDrumKeyBits = 0x1F;
constexpr bool rhythm_mode(int bd) { return (bd & kRhythmMode) != 0; }
// The drums keyed, as drum_bit sets them; none outside rhythm mode.
constexpr int drum_keys(int bd) { return rhythm_mode(bd) ? bd & kDrumKeyBits : 0; }

// --- The five drums of rhythm mode -------------------------------------------

// In the order of their keys in BD from bit 4 down.
enum Drum : int { kBassDrum, kSnare, kTom, kCymbal, kHiHat };
constexpr int kDrums = 5;
constexpr Drum kEveryDrum[kDrums] = {kBassDrum, kSnare, kTom, kCymbal, kHiHat};
constexpr unsigned drum_bit(Drum d) { return 1u << (kDrums - 1 - d); }

// The channels that rhythm mode takes over, 6-8: the bass drum's, the
// one whose modulator is the hi-hat and carrier the snare, and the one
// whose modulator is the tom and carrier the cymbal.
constexpr int kBassDrumChannel = 6;
constexpr int kHiHatSnareChannel = 7;
constexpr int kTomCymbalChannel = 8;
constexpr int kFirstRhythmChannel = kBassDrumChannel;
constexpr unsigned kRhythmChannels =
    1u << kBassDrumChannel | 1u << kHiHatSnareChannel | 1u << kTomCymbalChannel;

// Which operator sounds each drum: the bass drum is channel 6 (its
// carrier carries the level), the snare channel 7's carrier, the tom
// channel 8's modulator, the cymbal channel 8's carrier and the hi-hat
// channel 7's modulator.
struct DrumOperator {
  int channel;
  bool carrier;
};
constexpr DrumOperator kDrumOperators[kDrums] = {{kBassDrumChannel, true},
                                                 {kHiHatSnareChannel, true},
                                                 {kTomCymbalChannel, false},
                                                 {kTomCymbalChannel, true},
                                                 {kHiHatSnareChannel, false}};
constexpr int drum_slot(Drum d) {
  return kDrumOperators[d].carrier ? carrier_slot(kDrumOperators[d].channel)
                                   : modulator_slot(kDrumOperators[d].channel);
}

// --- A patch -----------------------------------------------------------------

// What the chip uses for a channel's sound besides the carrier's level
// and the pitch, as the bytes of its registers (masked to the bits the
// chip reads):
//   0-1   20 of modulator, carrier   AM, vibrato, EG type, KSR, MULT
//   2     40 of the modulator        KSL and Total Level
//   3     40 of the carrier          KSL only (bits 6-7)
//   4-5   60                         attack, decay
//   6-7   80                         sustain level, release
//   8-9   E0                         wave select (bits 0-1)
//   10    C0                         feedback, connection (bits 0-3)
//   11    BD                         tremolo and vibrato depth (bits 6-7)
using PatchRegs = std::array<std::uint8_t, 12>;

namespace patch_byte {
constexpr int kChar = 0;  // +0 modulator, +1 carrier
constexpr int kModLevel = 2;
constexpr int kCarKsl = 3;
constexpr int kAttackDecay = 4;
constexpr int kSustainRelease = 6;
constexpr int kWave = 8;
constexpr int kFeedbackConnection = 10;
constexpr int kDepth = 11;
}  // namespace patch_byte

// Operators of a patch, as patch_byte offsets add them.
constexpr int kModulator = 0;
constexpr int kCarrier = 1;

// The patch of channel c, from a register file of 256 bytes.
inline PatchRegs patch_of_channel(const std::uint8_t* regs, int c) {
  const int mod = modulator_slot(c);
  const int car = carrier_slot(c);
  PatchRegs p{};
  p[patch_byte::kChar] = regs[kRegCharacter + mod];
  p[patch_byte::kChar + 1] = regs[kRegCharacter + car];
  p[patch_byte::kModLevel] = regs[kRegLevel + mod];
  p[patch_byte::kCarKsl] = static_cast<std::uint8_t>(key_scale_level(regs[kRegLevel + car]));
  p[patch_byte::kAttackDecay] = regs[kRegAttackDecay + mod];
  p[patch_byte::kAttackDecay + 1] = regs[kRegAttackDecay + car];
  p[patch_byte::kSustainRelease] = regs[kRegSustainRelease + mod];
  p[patch_byte::kSustainRelease + 1] = regs[kRegSustainRelease + car];
  p[patch_byte::kWave] = static_cast<std::uint8_t>(wave(regs[kRegWave + mod]));
  p[patch_byte::kWave + 1] = static_cast<std::uint8_t>(wave(regs[kRegWave + car]));
  p[patch_byte::kFeedbackConnection] =
      static_cast<std::uint8_t>(regs[kRegC0 + c] & kFeedbackConnectionBits);
  p[patch_byte::kDepth] = static_cast<std::uint8_t>(regs[kRegBD] & kDepthBits);
  return p;
}

}  // namespace fmquill

#endif  // FMQUILL_CHIP_REGISTERS_H
