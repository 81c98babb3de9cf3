/*
 * Reduces the register file to the bytes that decide one drum's sound, through a list of register
 * and mask pairs for each drum. fields_of builds the lists at compile time, so drum_sound_regs
 * does just one masked read per entry, in list order. The Drum value indexes the lists and the
 * pitch channels directly, so both tables must keep the enum's order.
 */
#include "chip/drums.h"

#include "chip/pitch.h"

namespace fmquill {

namespace {

struct Field {
  std::uint8_t reg;
  std::uint8_t mask;
};
// The bass drum fills all 14 entries; one more would index past f and stop kFields from compiling.
struct Fields {
  int count = 0;
  Field f[kDrumSoundBytes]{};
  constexpr void add(int reg, int mask) {
    f[count++] = Field{static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(mask)};
  }
  // An operator whose envelope the drum sounds with: all of 20, 60 and
  // 80, and of 40 the level_bits: the key scale level alone where its
  // Total Level is the hit's velocity.
  constexpr void envelope_of(int slot, int level_bits = kKslBits) {
    add(kRegCharacter + slot, kEveryBit);
    add(kRegLevel + slot, level_bits);
    add(kRegAttackDecay + slot, kEveryBit);
    add(kRegSustainRelease + slot, kEveryBit);
  }
  // An operator whose phase and wave the drum sounds with.
  constexpr void phase_of(int slot, bool multiplier) {
    // The mask is 0x4F with the multiplier and 0x40 without, so a new multiplier on the snare's
    // operator leaves the cymbal's and hi-hat's bytes as they were.
    add(kRegCharacter + slot, kVibrato | (multiplier ? kMultiplierBits : 0));
    add(kRegWave + slot, kWaveBits);
  }
  // B0 is masked to 0x1F: the key bit says nothing of the pitch and must not make two hits differ.
  constexpr void pitch_of(int channel) {
    add(kRegA0 + channel, kEveryBit);
    add(kRegB0 + channel, kBlockFNumberBits);
  }
};

constexpr Fields fields_of(Drum d) {
  Fields s;
  const int bass_mod = modulator_slot(kBassDrumChannel), bass_car = carrier_slot(kBassDrumChannel);
  const int hi_hat = modulator_slot(kHiHatSnareChannel), snare = carrier_slot(kHiHatSnareChannel);
  const int tom = modulator_slot(kTomCymbalChannel), cymbal = carrier_slot(kTomCymbalChannel);
  switch (d) {
    case kBassDrum:                        // a two-operator voice, always in series
      s.envelope_of(bass_mod, kEveryBit);  // the modulator's level is its timbre
      s.add(kRegWave + bass_mod, kWaveBits);
      s.envelope_of(bass_car);
      s.add(kRegWave + bass_car, kWaveBits);
      s.add(kRegC0 + kBassDrumChannel, kFeedbackBits);
      s.pitch_of(kBassDrumChannel);
      break;
    case kSnare:
      s.envelope_of(snare);
      s.phase_of(hi_hat, true);
      s.pitch_of(kHiHatSnareChannel);
      break;
    case kTom:
      s.envelope_of(tom);
      s.add(kRegWave + tom, kWaveBits);
      s.pitch_of(kTomCymbalChannel);
      break;
    case kCymbal:
      s.envelope_of(cymbal);
      s.add(kRegWave + cymbal, kWaveBits);
      s.phase_of(snare, false);
      s.pitch_of(kHiHatSnareChannel);
      s.pitch_of(kTomCymbalChannel);
      break;
    case kHiHat:
      s.envelope_of(hi_hat);
      s.phase_of(snare, false);
      s.phase_of(cymbal, false);
      s.pitch_of(kHiHatSnareChannel);
      s.pitch_of(kTomCymbalChannel);
      break;
  }
  s.add(kRegBD, kDepthBits);
  return s;
}

constexpr Fields kFields[kDrums] = {fields_of(kBassDrum), fields_of(kSnare), fields_of(kTom),
                                    fields_of(kCymbal), fields_of(kHiHat)};

}  // namespace

double drum_pitch_hz(const std::uint8_t* regs, Drum d) {
  const int c = kDrumPitchChannel[d];
  return chip_hz(regs[kRegA0 + c], regs[kRegB0 + c]);
}

// Bytes past the drum's count stay zero: the snare fills 9 of the 14. Positions follow the drum's
// own list, so only results for the same drum compare. A bass drum carrier level of 0x4A or 0x45
// gives 0x40 at index 6 either way.
DrumSoundRegs drum_sound_regs(const std::uint8_t* regs, Drum d) {
  const Fields& s = kFields[d];
  DrumSoundRegs out{};
  for (int i = 0; i < s.count; ++i) out[i] = regs[s.f[i].reg] & s.f[i].mask;
  return out;
}

}  // namespace fmquill
