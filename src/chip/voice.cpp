#include "chip/voice.h"

#include "chip/pitch.h"

namespace fmquill {

VoiceChip::VoiceChip(int rate) : rate_(rate), opl_(rate, true, false) {
  opl_.init();
  opl_.write(kRegWaveEnable, kWavesEnabled);
}

void VoiceChip::render(std::vector<std::int16_t>& out, int samples) {
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(samples));
  // AdPlug's emulated chip is a pair of chips whose halves it mixes, the
  // second never written to and so always silent: its sound is the first
  // chip's, each sample shifted right by one. Rendering the first alone
  // and shifting gives the very same samples for half the work. The
  // emulator takes a chip's tremolo and vibrato depths from its registers
  // only when it turns to another chip than the last it rendered, which
  // the pair does at every render: both are turned to first, rendering
  // nothing.
  opl_.settype(Copl::TYPE_DUAL_OPL2);
  opl_.update(nullptr, 0);
  opl_.settype(Copl::TYPE_OPL2);
  opl_.update(out.data() + at, samples);
  for (std::size_t i = at; i < out.size(); ++i) out[i] = static_cast<std::int16_t>(out[i] >> 1);
}

void write_patch(VoiceChip& chip, const PatchRegs& p) {
  const int mod = modulator_slot(0);
  const int car = carrier_slot(0);
  for (const int op : {kModulator, kCarrier}) {
    const int slot = op == kModulator ? mod : car;
    chip.write(kRegCharacter + slot, p[patch_byte::kChar + op]);
    chip.write(kRegAttackDecay + slot, p[patch_byte::kAttackDecay + op]);
    chip.write(kRegSustainRelease + slot, p[patch_byte::kSustainRelease + op]);
    chip.write(kRegWave + slot, p[patch_byte::kWave + op]);
  }
  chip.write(kRegLevel + mod, p[patch_byte::kModLevel]);
  chip.write(kRegLevel + car, p[patch_byte::kCarKsl]);  // Total Level 0: full
  chip.write(kRegC0, p[patch_byte::kFeedbackConnection]);
  chip.write(kRegBD, p[patch_byte::kDepth]);
}

void key_note(VoiceChip& chip, int note) {
  const PitchRegs pitch = player_pitch(note);
  chip.write(kRegA0, pitch.a0);
  chip.write(kRegB0, without_key(pitch.b0));
  chip.write(kRegB0, pitch.b0);
}

}  // namespace fmquill
