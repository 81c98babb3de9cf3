// A patch's timbre: its envelope from the chip's rate tables, and its two
// spectra from short renderings with each operator held at the level of
// that moment.
#include "midi/timbre.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "chip/envelope.h"
#include "chip/pitch.h"
#include "midi/envelope_model.h"

namespace fmquill {

namespace {

// Total Level steps that attenuate db, within the register.
int level_steps(double db) {
  return static_cast<int>(std::clamp(std::lround(db / kDbPerTotalLevel), 0L, long{kSilentLevel}));
}

// Holds each operator of the patch on channel 0 at the level its envelope
// reaches t seconds after the key press: its Total Level lowered by as
// much, its rates frozen (instant attack, no decay), so that a few
// thousand samples show the sound of that moment. Of two sounding
// operators the louder stays at its own level.
void hold_at(VoiceChip& chip, const PatchRegs& p, const AudibleEnvelope& h, double t) {
  const double mod_db = -operator_level(h.mod, t);
  const double car_db = -operator_level(h.car, t);
  const double lift = h.both ? std::min(mod_db, car_db) : 0.0;
  const int mod_tl = total_level(p[patch_byte::kModLevel]) + level_steps(mod_db - lift);
  const int car_tl = h.both ? level_steps(car_db - lift) : 0;
  chip.write(kRegLevel + modulator_slot(0),
             key_scale_level(p[patch_byte::kModLevel]) | std::min(mod_tl, kSilentLevel));
  chip.write(kRegLevel + carrier_slot(0), p[patch_byte::kCarKsl] | car_tl);
}

constexpr int kFrozenRates = 0xF0;  // attack 15: at once; decay 0: none

// Samples rendered and left out before each spectrum's window. The
// emulator sounds a key press at full level and a written level from the
// very next sample, so these only keep the window off the step from one
// held level to the next, where the Hann window weighs nothing anyway:
// on the real songs' patches, leaving out any number of samples from 0
// to 300 moves a patch's timbre no further from itself than where the
// window falls in a noisy patch's partials does (up to a patch_distance
// of 0.14; none for a clean one).
constexpr int kSettleSamples = 16;

}  // namespace

bool patch_sounds(const PatchRegs& p) {
  const bool carrier = attack_rate(p[patch_byte::kAttackDecay + kCarrier]) > 0;
  const bool modulator = attack_rate(p[patch_byte::kAttackDecay + kModulator]) > 0;
  return additive(p[patch_byte::kFeedbackConnection]) ? carrier || modulator : carrier;
}

Timbre patch_timbre(const PatchRegs& p, int note, double key_up) {
  VoiceChip chip(kAnalysisRate);
  return patch_timbre(p, note, chip, key_up);
}

Timbre patch_timbre(const PatchRegs& p, int note, VoiceChip& chip, double key_up) {
  Timbre t;
  patch_envelope(p, note, key_up, t);
  const PatchSpectra s = patch_spectra(p, note, chip);
  t.onset = s.onset;
  t.body = s.body;
  return t;
}

void patch_envelope(const PatchRegs& p, int note, double key_up, Timbre& t) {
  table_envelope(audible_envelope(p, player_pitch(note).b0), std::clamp(key_up, 0.0, kKeyUpSeconds),
                 t);
}

int render_samples(int note, int rate) {
  return 2 * (kSettleSamples + static_cast<int>(spectrum_samples(note, rate)));
}

PatchSpectra patch_spectra(const PatchRegs& p, int note, VoiceChip& chip) {
  const AudibleEnvelope h = audible_envelope(p, player_pitch(note).b0);
  // The key goes up first, so that the frozen rates' instant attack
  // starts the note afresh, whatever the chip sounded before.
  chip.write(kRegB0, without_key(player_pitch(note).b0));
  write_patch(chip, p);
  chip.write(kRegAttackDecay + modulator_slot(0), kFrozenRates);
  chip.write(kRegAttackDecay + carrier_slot(0), kFrozenRates);
  const std::size_t n = spectrum_samples(note, chip.rate());
  std::vector<std::int16_t> pcm;
  pcm.reserve(2 * (kSettleSamples + n));
  hold_at(chip, p, h, kOnsetSeconds);
  key_note(chip, note);
  chip.render(pcm, static_cast<int>(kSettleSamples + n));
  hold_at(chip, p, h, kBodySeconds);
  chip.render(pcm, static_cast<int>(kSettleSamples + n));
  chip.write(kRegB0, without_key(player_pitch(note).b0));
  const std::vector<double>& window = kept_spectrum_window(note, chip.rate());
  PatchSpectra s;
  s.onset = measure_spectrum(pcm.data() + kSettleSamples, note, chip.rate(), window);
  s.body = measure_spectrum(pcm.data() + 2 * kSettleSamples + n, note, chip.rate(), window);
  return s;
}

}  // namespace fmquill
