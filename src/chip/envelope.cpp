/*
 * Turns rate nibbles into times, then works out from them when an operator reaches a given point
 * of its fall. Decay and release stay as seconds per 96 dB, HUGE_VAL for a rate that never moves,
 * and fall_seconds scales them to the decibels actually covered.
 */
#include "chip/envelope.h"

#include <algorithm>
#include <cmath>

namespace fmquill {

namespace {

constexpr int kInstantAttack = 15;
constexpr int kLastQuarterStep = 60;
// How far past its sustain level a falling modulator still colours the sound.
constexpr double kModulatorAudibleDb = 30.0;

}  // namespace

double rate_seconds(int rate, int key_scale, double at_index4) {
  if (rate == 0) return HUGE_VAL;
  const int i = std::min(kLastQuarterStep, rate * 4 + key_scale);
  const double quarters = i < kLastQuarterStep ? 1.0 + (i & 3) * 0.25 : 1.0;
  return at_index4 / (quarters * std::ldexp(1.0, (i >> 2) - 1));
}

Envelope envelope(int reg20, int reg60, int reg80, int b0) {
  // A b0 of 0x32 has key code 9, which counts as 2 without KSR.
  const int key_scale = ksr(reg20) ? key_code(b0) : key_code(b0) >> 2;
  Envelope e;
  e.attack = attack_rate(reg60) == kInstantAttack
                 ? 0.0
                 : rate_seconds(attack_rate(reg60), key_scale, kAttackSecondsAtIndex4);
  e.decay = rate_seconds(decay_rate(reg60), key_scale, kFallSecondsAtIndex4);
  e.release = rate_seconds(release_rate(reg80), key_scale, kFallSecondsAtIndex4);
  e.sustain_db =
      sustain_level(reg80) == 15 ? kSustainFloorDb : kSustainStepDb * sustain_level(reg80);
  e.sustained = eg_sustains(reg20);
  return e;
}

Envelope envelope(const PatchRegs& p, int op, int b0) {
  return envelope(p[patch_byte::kChar + op], p[patch_byte::kAttackDecay + op],
                  p[patch_byte::kSustainRelease + op], b0);
}

double fall_seconds(double per_96db, double db) {
  // A 0 dB fall is answered first, as infinity times zero would be NaN.
  return db <= 0 ? 0.0 : per_96db * db / kEnvelopeRangeDb;
}

double sustain_seconds(const Envelope& e) { return e.attack + fall_seconds(e.decay, e.sustain_db); }

double modulator_settle_seconds(const Envelope& e) {
  // A sustain level of 93 dB leaves only 3 dB to fall, not 30.
  const double more =
      e.sustained ? 0.0 : std::min(kModulatorAudibleDb, kEnvelopeRangeDb - e.sustain_db);
  return sustain_seconds(e) + fall_seconds(e.release, more);
}

double falling_at(const Envelope& e, double t) {
  if (t < sustain_seconds(e)) return e.decay;
  return e.sustained ? HUGE_VAL : e.release;
}

}  // namespace fmquill
