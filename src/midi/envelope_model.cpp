// The envelope model: the operators' levels from the chip's rate tables,
// and the envelope of a Timbre read from them or from audio at the same
// times, in whole decibels below the loudest.
#include "midi/envelope_model.h"

#include <algorithm>
#include <cmath>

namespace fmquill {

namespace {

// An operator's level t seconds after its key went up at up seconds.
double released_at(const Envelope& e, double up, double t) {
  const double more = e.release == HUGE_VAL ? 0.0 : kEnvelopeRangeDb * t / e.release;
  return std::max(-kEnvelopeRangeDb, operator_level(e, up) - more);
}

std::uint8_t envelope_db(double db) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(db), 0L, long{kEnvelopeFloorDb}));
}

}  // namespace

double operator_level(const Envelope& e, double t) {
  if (t < e.attack) return -kEnvelopeRangeDb * std::pow(1.0 - t / e.attack, 8);
  if (e.attack == HUGE_VAL) return -kEnvelopeRangeDb;
  const double fallen = e.decay == HUGE_VAL ? 0.0 : kEnvelopeRangeDb * (t - e.attack) / e.decay;
  if (fallen < e.sustain_db) return -fallen;
  if (e.sustained) return -e.sustain_db;
  const double held = e.attack + fall_seconds(e.decay, e.sustain_db);
  const double more = e.release == HUGE_VAL ? 0.0 : kEnvelopeRangeDb * (t - held) / e.release;
  return std::max(-kEnvelopeRangeDb, -e.sustain_db - more);
}

double AudibleEnvelope::level(double mod_db, double car_db) const {
  if (!both) return car_db;
  const double power = std::pow(10.0, car_db / 10) + mod_gain * std::pow(10.0, mod_db / 10);
  return power > 0 ? 10 * std::log10(power) : -kEnvelopeRangeDb;
}

double AudibleEnvelope::at(double t) const {
  return level(operator_level(mod, t), operator_level(car, t));
}

double AudibleEnvelope::released(double up, double t) const {
  return level(released_at(mod, up, t), released_at(car, up, t));
}

AudibleEnvelope audible_envelope(const PatchRegs& p, int b0) {
  return {envelope(p, kModulator, b0), envelope(p, kCarrier, b0),
          additive(p[patch_byte::kFeedbackConnection]),
          std::pow(10.0, -kDbPerTotalLevel * total_level(p[patch_byte::kModLevel]) / 10)};
}

void table_envelope(const AudibleEnvelope& h, double key_up, Timbre& t) {
  double loudest = -kEnvelopeRangeDb;
  constexpr int kSteps = 240;  // every 5 ms of the held key
  for (int i = 0; i <= kSteps; ++i) loudest = std::max(loudest, h.at(kKeyUpSeconds * i / kSteps));
  for (int i = 0; i < kEnvelopeTimes; ++i) {
    t.level_db[static_cast<std::size_t>(i)] = envelope_db(loudest - h.at(kEnvelopeSeconds[i]));
  }
  // Nothing below the floor counts, in either measure: a note already
  // faded there when the key goes up falls no further.
  const double floor = loudest - kEnvelopeFloorDb;
  const double up = std::max(floor, h.at(key_up));
  for (int i = 0; i < kReleaseTimes; ++i) {
    t.fall_db[static_cast<std::size_t>(i)] =
        envelope_db(up - std::max(floor, h.released(key_up, kReleaseSeconds[i])));
  }
}

void measure_envelope(const float* pcm, std::size_t count, Timbre& t) {
  // Levels of 10 ms windows, each centred on its time.
  constexpr std::size_t kWindow = kSampleRate / 100;
  const auto level = [&](double seconds) {
    const auto centre = static_cast<std::size_t>(std::lround(seconds * kSampleRate));
    const std::size_t from = centre > kWindow / 2 ? centre - kWindow / 2 : 0;
    double sum = 0;
    for (std::size_t i = from; i < std::min(count, from + kWindow); ++i)
      sum += double{pcm[i]} * pcm[i];
    return 10 * std::log10(sum / kWindow + 1e-12);
  };
  double loudest = -HUGE_VAL;
  const auto up = static_cast<std::size_t>(std::lround(kKeyUpSeconds * kSampleRate));
  for (std::size_t at = kWindow / 2; at + kWindow / 2 <= up; at += kWindow / 2) {
    loudest = std::max(loudest, level(static_cast<double>(at) / kSampleRate));
  }
  for (int i = 0; i < kEnvelopeTimes; ++i) {
    t.level_db[static_cast<std::size_t>(i)] = envelope_db(loudest - level(kEnvelopeSeconds[i]));
  }
  // The level at the key going up: its last window before.
  const double floor = loudest - kEnvelopeFloorDb;
  const double at_up = std::max(floor, level(kKeyUpSeconds - 0.5 * kWindow / kSampleRate));
  for (int i = 0; i < kReleaseTimes; ++i) {
    t.fall_db[static_cast<std::size_t>(i)] =
        envelope_db(at_up - std::max(floor, level(kKeyUpSeconds + kReleaseSeconds[i])));
  }
}

}  // namespace fmquill
