#include "chip/drums.h"

#include "chip/pitch.h"

namespace fmquill {

namespace {

struct Field {
  std::uint8_t reg;
  std::uint8_t mask;
};
struct Fields {
  int count = 0;
  Field f[kDrumSoundBytes]{};
  constexpr void add(int reg, int mask) {
    f[count++] = Field{static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(mask)};
  }
  // An operator whose envelope the drum sounds with: all of 20, 60 and
  // 80, and 40's key scale level (its Total Level is the velocity).
  constexpr void envelope_of(int slot) {
    add(kRegCharacter + slot, 0xFF);
    add(kRegLevel + slot, kKslBits);
    add(kRegAttackDecay + slot, 0xFF);
    add(kRegSustainRelease + slot, 0xFF);
  }
  // An operator whose phase and wave the drum sounds with.
  constexpr void phase_of(int slot, bool multiplier) {
    add(kRegCharacter + slot, kVibrato | (multiplier ? 0x0F : 0));
    add(kRegWave + slot, kWaveBits);
  }
  constexpr void pitch_of(int channel) {
    add(kRegA0 + channel, 0xFF);
    add(kRegB0 + channel, 0x1F);
  }
};

constexpr Fields fields_of(int d) {
  Fields s;
  const int m6 = modulator_slot(6), c6 = carrier_slot(6);
  const int m7 = modulator_slot(7), c7 = carrier_slot(7);
  const int m8 = modulator_slot(8), c8 = carrier_slot(8);
  switch (d) {
    case 0:  // bass drum: a two-operator voice, always in series
      s.envelope_of(m6);
      s.f[1].mask = 0xFF;  // the modulator's level is its timbre
      s.add(kRegWave + m6, kWaveBits);
      s.envelope_of(c6);
      s.add(kRegWave + c6, kWaveBits);
      s.add(kRegC0 + 6, 0x0E);
      s.pitch_of(6);
      break;
    case 1:  // snare
      s.envelope_of(c7);
      s.phase_of(m7, true);
      s.pitch_of(7);
      break;
    case 2:  // tom
      s.envelope_of(m8);
      s.add(kRegWave + m8, kWaveBits);
      s.pitch_of(8);
      break;
    case 3:  // cymbal
      s.envelope_of(c8);
      s.add(kRegWave + c8, kWaveBits);
      s.phase_of(c7, false);
      s.pitch_of(7);
      s.pitch_of(8);
      break;
    default:  // hi-hat
      s.envelope_of(m7);
      s.phase_of(c7, false);
      s.phase_of(c8, false);
      s.pitch_of(7);
      s.pitch_of(8);
      break;
  }
  s.add(kRegBD, kDepthBits);
  return s;
}

constexpr Fields kFields[kDrums] = {fields_of(0), fields_of(1), fields_of(2), fields_of(3),
                                    fields_of(4)};

}  // namespace

double drum_pitch_hz(const std::uint8_t* regs, int d) {
  const int c = kDrumPitchChannel[d];
  return chip_hz(regs[kRegA0 + c], regs[kRegB0 + c]);
}

DrumSoundRegs drum_sound_regs(const std::uint8_t* regs, int d) {
  const Fields& s = kFields[d];
  DrumSoundRegs out{};
  for (int i = 0; i < s.count; ++i) out[i] = regs[s.f[i].reg] & s.f[i].mask;
  return out;
}

}  // namespace fmquill
