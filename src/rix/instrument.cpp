#include "rix/instrument.h"

namespace fmquill {

namespace {

void put_word(InstrumentRecord& r, int word, int value) {
  r[static_cast<std::size_t>(2 * word)] = static_cast<std::uint8_t>(value & 0xFF);
  r[static_cast<std::size_t>(2 * word + 1)] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}

// One operator's words from its registers, at word first (0 or 13). The
// player shifts each word into its field, so a field's word is its value
// right-aligned.
void put_operator(InstrumentRecord& r, int first, const OperatorRegs& op) {
  put_word(r, first + kWordKsl, key_scale_level(op.level) >> 6);
  put_word(r, first + kWordLevel, total_level(op.level));
  put_word(r, first + kWordMult, op.character & kMultiplierBits);
  put_word(r, first + kWordAm, (op.character & kAm) != 0);
  put_word(r, first + kWordVibrato, (op.character & kVibrato) != 0);
  put_word(r, first + kWordEgType, (op.character & kEgType) != 0);
  put_word(r, first + kWordKsr, (op.character & kKsr) != 0);
  put_word(r, first + kWordAttack, attack_rate(op.attack_decay));
  put_word(r, first + kWordDecay, decay_rate(op.attack_decay));
  put_word(r, first + kWordSustain, sustain_level(op.sustain_release));
  put_word(r, first + kWordRelease, release_rate(op.sustain_release));
}

// C0 from the first operator's words: feedback shifted up by one, and
// connection bit 0 set (additive) where the connection word is 0.
void put_feedback_connection(InstrumentRecord& r, int feedback_connection) {
  put_word(r, kWordFeedback, (feedback_connection & kFeedbackBits) >> 1);
  put_word(r, kWordConnection, additive(feedback_connection) ? 0 : 1);
}

}  // namespace

OperatorRegs patch_operator(const PatchRegs& patch, int op) {
  OperatorRegs o;
  o.character = patch[static_cast<std::size_t>(patch_byte::kChar + op)];
  o.level = op == kModulator
                ? patch[patch_byte::kModLevel]
                : static_cast<std::uint8_t>(key_scale_level(patch[patch_byte::kCarKsl]));
  o.attack_decay = patch[static_cast<std::size_t>(patch_byte::kAttackDecay + op)];
  o.sustain_release = patch[static_cast<std::size_t>(patch_byte::kSustainRelease + op)];
  o.wave = static_cast<std::uint8_t>(wave(patch[static_cast<std::size_t>(patch_byte::kWave + op)]));
  return o;
}

OperatorRegs operator_in(const std::uint8_t* regs, int slot) {
  OperatorRegs o;
  o.character = regs[kRegCharacter + slot];
  o.level = regs[kRegLevel + slot];
  o.attack_decay = regs[kRegAttackDecay + slot];
  o.sustain_release = regs[kRegSustainRelease + slot];
  o.wave = static_cast<std::uint8_t>(wave(regs[kRegWave + slot]));
  return o;
}

InstrumentRecord instrument_record(const PatchRegs& patch) {
  InstrumentRecord r{};
  put_operator(r, 0, patch_operator(patch, kModulator));
  put_operator(r, kOperatorWords, patch_operator(patch, kCarrier));
  put_feedback_connection(r, patch[patch_byte::kFeedbackConnection]);
  put_word(r, kWordModWave, wave(patch[patch_byte::kWave]));
  put_word(r, kWordCarWave, wave(patch[patch_byte::kWave + 1]));
  return r;
}

InstrumentRecord drum_record(const OperatorRegs& op, int feedback_connection) {
  InstrumentRecord r{};
  put_operator(r, 0, op);
  put_feedback_connection(r, feedback_connection);
  put_word(r, kWordModWave, wave(op.wave));
  return r;
}

int rix_volume_for_level(int level) {
  int v = 0;
  while (v < 127 && rix_scaled_level(0, v) > level) ++v;
  return v;
}

}  // namespace fmquill
