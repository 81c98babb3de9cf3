#include "sf2/render.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "chip/drums.h"
#include "chip/envelope.h"
#include "chip/pitch.h"
#include "chip/voice.h"

namespace fmquill {

namespace {

// Peaks are compared over windows of 10 ms.
constexpr int kWindow = kSampleRate / 100;
// "Silent": about 72 dB below the loudest window.
constexpr double kSilenceRatio = 4000.0;
// A drum renders at least this long before it may count as silent.
constexpr int kMinDrumSamples = kSampleRate / 20;
// Stages shorter than a millisecond are written as one.
constexpr double kShortestStage = 1e-3;
// A held drum's sample settles for this many times the time its envelope
// takes to reach its sustain level.
constexpr double kHeldSettleFactor = 2.0;
// How far a settled sound may still change from one loop to the next:
// 1/kSettledShare of its loudest sample. Measured on the real songs and their
// instruments composed: at 1/64 every figure of both synthesizers stays
// within 0.001 of looping at the rate tables' time, at 1/16 a loudness
// falls by 0.009; the sample value alone (0) finds few loops sooner, the
// chip's phase not repeating to the sample.
constexpr int kSettledShare = 64;

// The zone's volume envelope decaying as the operator does, from full
// level after its attack to its sustain level. The SoundFont standard and
// FluidSynth (as the chip) take a decay time as that of a 96 dB fall;
// TiMidity++ takes it as the time to reach the sustain level, so a decay
// to S dB down would reach it 96 / S times sooner there. The decay is
// written as TiMidity++ reads it, and a modulator, which TiMidity++ does
// not read, lengthens it by that factor for the synthesizers that do.
void zone_decay(Sample& s, const Envelope& e) {
  s.hold = timecents(std::max(e.attack, kShortestStage));
  s.decay = timecents(e.decay);
  s.sustain = sustain_centibels(e.sustain_db);
  const double to_sustain = e.decay * std::min(e.sustain_db, kEnvelopeRangeDb) / kEnvelopeRangeDb;
  const std::int16_t short_decay = timecents(to_sustain);
  s.decay_correction = static_cast<std::int16_t>(s.decay - short_decay);
  s.decay = short_decay;
}

double window_peak(const std::vector<std::int16_t>& pcm, std::size_t from) {
  int peak = 0;
  for (std::size_t i = from; i < std::min(pcm.size(), from + kWindow); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
  }
  return peak;
}

// The last window of pcm faded to silence, so that a sample cut short
// ends without a click.
void fade_out(std::vector<std::int16_t>& pcm) {
  const std::size_t fade = std::min<std::size_t>(kWindow, pcm.size());
  for (std::size_t i = 0; i < fade; ++i) {
    std::int16_t& v = pcm[pcm.size() - fade + i];
    v = static_cast<std::int16_t>(v * static_cast<double>(fade - 1 - i) /
                                  static_cast<double>(fade));
  }
}

// Renders a sound into pcm until it is kSilenceRatio below its loudest
// window (not before min_samples), or max_samples at most, faded out
// where it is cut there.
void render_until_silent(VoiceChip& chip, std::vector<std::int16_t>& pcm, int min_samples,
                         int max_samples) {
  double peak = 1.0;
  while (static_cast<int>(pcm.size()) < max_samples) {
    const std::size_t at = pcm.size();
    chip.render(pcm, std::min(kWindow, max_samples - static_cast<int>(at)));
    const double w = window_peak(pcm, at);
    peak = std::max(peak, w);
    if (static_cast<int>(at) > min_samples && w < peak / kSilenceRatio) return;
  }
  fade_out(pcm);
}

// Renders settle seconds of the sound on chip into s, then loop samples
// more: the whole periods that the zone repeats from there.
void render_looped(VoiceChip& chip, Sample& s, double settle, std::uint32_t loop) {
  const auto start = static_cast<std::uint32_t>(std::lround(settle * kSampleRate));
  chip.render(s.pcm, static_cast<int>(start + loop));
  s.looped = true;
  s.loop_start = start;
  s.loop_end = start + loop;
}

// The first sample, from earliest on, from which the sound on chip
// repeats itself every loop samples, every sample within 1/kSettledShare of
// the loudest so far of the one a loop before it, for a whole loop and
// the next: there its periods have stopped changing, and a loop starting
// there plays on as the chip does. The rate tables' time, latest, where
// that comes no sooner (a fall slow enough to last, a tremolo, a
// vibrato). Renders into pcm up to the loop's end, and may render past it
// (a loop and 10 ms at most), which the caller drops.
std::size_t settled_start(VoiceChip& chip, std::vector<std::int16_t>& pcm, std::size_t earliest,
                          std::size_t latest, std::size_t loop) {
  std::size_t start = earliest;
  int peak = 1;
  pcm.reserve(latest + 2 * loop);
  while (start < latest && pcm.size() < start + 2 * loop) {
    const std::size_t at = pcm.size();
    chip.render(pcm, kWindow);
    const std::int16_t* const v = pcm.data();
    for (std::size_t i = at; i < pcm.size(); ++i) {
      peak = std::max(peak, std::abs(static_cast<int>(v[i])));
      if (i < loop + start) continue;
      if (std::abs(v[i] - v[i - loop]) * kSettledShare > peak) start = i - loop + 1;
    }
  }
  start = std::min(start, latest);
  if (pcm.size() < start + loop) chip.render(pcm, static_cast<int>(start + loop - pcm.size()));
  return start;
}

// Keys the patch written on channel 0 of chip at MIDI note root and
// records it until it settles (settle seconds at most), then whole
// periods to loop.
Sample play_and_loop(VoiceChip& chip, int root, double settle) {
  key_note(chip, root);
  const PitchRegs pitch = player_pitch(root);
  const std::uint32_t loop = loop_samples(chip_hz(pitch.a0, pitch.b0));
  const auto seconds = [](double t) {
    return static_cast<std::size_t>(std::lround(t * kSampleRate));
  };
  Sample s;
  s.root = root;
  // The player's tuning puts the sample a few cents off its root's name;
  // the header says so, and the file's bends, which carry that tuning,
  // then sound it once and not twice.
  s.pitch_correction =
      static_cast<std::int8_t>(-std::lround(cents_above_note(pitch_bits(pitch.a0, pitch.b0))));
  const std::size_t start =
      settled_start(chip, s.pcm, seconds(std::min(kMinSettle, settle)), seconds(settle), loop);
  s.pcm.resize(start + loop);
  s.pcm.shrink_to_fit();  // a bank holds many: no room left unused in each
  s.looped = true;
  s.loop_start = static_cast<std::uint32_t>(start);
  s.loop_end = static_cast<std::uint32_t>(start + loop);
  return s;
}

// A patch whose two operators both sound (connection 1) plays as the chip
// plays it until both settle, then loops; the zone's envelope falls from
// there as the slower operator does, and releases at the slower release.
Sample render_additive(VoiceChip& chip, int root, const Envelope& m, const Envelope& c,
                       double max_settle) {
  const double settle = std::clamp(
      std::max(modulator_settle_seconds(m), modulator_settle_seconds(c)), kMinSettle, max_settle);
  Sample s = play_and_loop(chip, root, settle);
  const double at = static_cast<double>(s.loop_start) / kSampleRate;
  const double fall = std::max(falling_at(m, at), falling_at(c, at));
  s.hold = timecents(at);
  if (fall < HUGE_VAL) {
    s.decay = timecents(fall);
    s.sustain = kSustainSilent;
  }
  s.release = timecents(std::max(m.release, c.release));
  return s;
}

// A drum's envelope: its sounding operator's, at its pitch channel's key
// scale, from the register file of its hit.
Envelope drum_envelope(const DrumSound& v, int slot) {
  const auto reg = [&v](int r) { return v.chip[static_cast<std::size_t>(r)]; };
  return envelope(reg(kRegCharacter + slot), reg(kRegAttackDecay + slot),
                  reg(kRegSustainRelease + slot), reg(kRegB0 + kDrumOperators[v.drum].channel));
}

// How long a held drum's sample settles before its loop: to its sustain
// level where the sample holds the decay, else past its attack; a bass
// drum at least until its modulator, which colours it, settles.
double held_settle(const DrumSound& v, const Envelope& e, bool bake_decay, double max_settle) {
  double settle = bake_decay ? kHeldSettleFactor * sustain_seconds(e) : e.attack;
  if (v.drum == kBassDrum) {
    settle = std::max(settle,
                      modulator_settle_seconds(drum_envelope(v, modulator_slot(kBassDrumChannel))));
  }
  return std::clamp(settle, kMinSettle, std::max(kMinSettle, max_settle));
}

// The drum's hit on chip: its register file with every melodic key up,
// its sounding operator at full level (without its decay where the zone
// does that) and only its key down in BD, released at once if it was so
// on the song's chip. Ascending, so the pitch (A0-B8) follows the rates
// it scales.
void load_drum(VoiceChip& chip, const DrumSound& v, bool bake_decay) {
  const int slot = drum_slot(v.drum);
  const auto reg = [&v](int r) { return v.chip[static_cast<std::size_t>(r)]; };
  for (int r = kRegCharacter; r <= kRegWave + kLastSlot; ++r) {
    // C9-DF are no registers of the chip, but the emulator decodes D0-D8
    // as C0-C8 again: the register file's zeros there would clear every
    // channel's feedback after it was set, and an FM bass drum's timbre
    // with it.
    if (r >= kRegC0 + kChannels && r < kRegWave) continue;
    int val = reg(r);
    if (r >= kRegB0 && r < kRegB0 + kChannels) val = without_key(val);
    if (r == kRegLevel + slot) val = key_scale_level(val);  // full level
    if (r == kRegAttackDecay + slot && !bake_decay) val = without_decay(val);
    if (r != kRegBD) chip.write(r, val);
  }
  const int bd = (reg(kRegBD) & kDepthBits) | kRhythmMode;
  chip.write(kRegBD, bd | static_cast<int>(drum_bit(v.drum)));
  if (v.flash) chip.write(kRegBD, bd);
}

// Percussive: it falls by itself, past its sustain level at its release
// rate, so the sample plays out, longest samples at most, whenever the
// key goes up.
Sample render_percussive(VoiceChip& chip, int longest) {
  Sample s;
  render_until_silent(chip, s.pcm, kMinDrumSamples, longest);
  s.release = clamp_timecents(kLongestTimecents);
  return s;
}

// Held: it settles and loops, whole periods of the channel its phase
// runs at where that has a pitch a loop can hold (the noise drums' loops
// are noise anyway), and releases at its operator's release rate.
Sample render_held(VoiceChip& chip, const DrumSound& v, const Envelope& e, double settle,
                   bool bake_decay, int longest, int key_samples) {
  const double hz = drum_pitch_hz(v.chip.data(), v.drum);
  const std::uint32_t loop = hz >= kLowestRenderedHz ? loop_samples(hz) : kMinLoopSamples;
  Sample s;
  render_looped(chip, s, settle, loop);
  // Past its loop the chip goes on playing the sound, key down, for as
  // long as it may be held and then released: TiMidity++ plays a kit's
  // samples once through, loop or none (and its zone's envelope over
  // them). The loop then spans as many of its lengths of that as fit
  // before the fade, so that FluidSynth too plays the chip's own sound
  // for as long, tremolo and vibrato and noise as the chip varies them,
  // which one short loop would freeze.
  const double release_seconds = e.release * std::log10(kSilenceRatio) * 20 / kEnvelopeRangeDb;
  const int heard = static_cast<int>(std::min<double>(
      longest, static_cast<double>(std::max(key_samples, 0)) + release_seconds * kSampleRate));
  if (static_cast<int>(s.pcm.size()) < heard) {
    chip.render(s.pcm, heard - static_cast<int>(s.pcm.size()));
    fade_out(s.pcm);
    const std::size_t before_fade = s.pcm.size() - std::min<std::size_t>(kWindow, s.pcm.size());
    if (before_fade > s.loop_end) {
      s.loop_end = s.loop_start + (before_fade - s.loop_start) / loop * loop;
    }
  }
  if (!bake_decay && e.sustain_db > 0 && e.decay < HUGE_VAL) zone_decay(s, e);
  s.release = timecents(e.release);
  return s;
}

}  // namespace

std::uint32_t loop_samples(double hz) {
  const double period = 2.0 * kSampleRate / hz;
  const double first = std::ceil(kMinLoopSamples / period);
  double best = first, best_error = 1.0;
  for (double k = first; k == first || k * period <= 2 * kMinLoopSamples; ++k) {
    const double error = std::abs(k * period - std::round(k * period));
    if (error < best_error - 1e-9) {
      best = k;
      best_error = error;
    }
  }
  return static_cast<std::uint32_t>(std::lround(best * period));
}

bool decay_in_sample(const PatchRegs& p, int root, double max_settle, double held) {
  const Envelope c = envelope(p, kCarrier, player_pitch(root).b0);
  return !c.sustained && sustain_seconds(c) <= max_settle && held >= sustain_seconds(c);
}

Sample render_patch(const PatchRegs& p, int root, double max_settle, double held) {
  VoiceChip chip;
  write_patch(chip, p);
  const int b0 = player_pitch(root).b0;
  const Envelope m = envelope(p, kModulator, b0);
  const Envelope c = envelope(p, kCarrier, b0);
  if (additive(p[patch_byte::kFeedbackConnection]))
    return render_additive(chip, root, m, c, max_settle);
  // The sample holds the carrier's attack, and its decay only where the
  // zone's envelope cannot say it. Past the sustain level a percussive
  // carrier falls at its release rate while the key is still down: one
  // slope after the decay's, which the zone can give only if the decay
  // is already in the sample. Otherwise the carrier renders without
  // decay, held at full level, and the zone decays it, which also
  // releases a note lifted during its decay from where it stood. So does
  // a percussive patch whose notes nearly all end before its decay does: a
  // sample's baked decay would go on falling at the decay's rate after
  // the key-up, where the chip's carrier falls at its release rate.
  const bool bake_decay = decay_in_sample(p, root, max_settle, held);
  const double carrier_settle = bake_decay ? sustain_seconds(c) : c.attack;
  const double settle =
      std::clamp(std::max(carrier_settle, modulator_settle_seconds(m)), kMinSettle, max_settle);
  const int ad = p[patch_byte::kAttackDecay + kCarrier];
  // Sustained, for a steady loop.
  const int car = carrier_slot(0);
  chip.write(kRegCharacter + car, p[patch_byte::kChar + kCarrier] | kEgType);
  chip.write(kRegAttackDecay + car, bake_decay ? ad : without_decay(ad));
  Sample s = play_and_loop(chip, root, settle);

  if (bake_decay) {
    s.hold = timecents(std::max(carrier_settle, kShortestStage));
    s.decay = timecents(c.release);
    s.sustain = kSustainSilent;
  } else if (c.sustain_db > 0 && c.decay < HUGE_VAL) {  // decay 0 holds full level
    zone_decay(s, c);
  }
  s.release = timecents(c.release);
  return s;
}

Sample render_drum(const DrumSound& v, double max_settle, int max_samples, int key_samples) {
  const Envelope e = drum_envelope(v, drum_slot(v.drum));
  // Percussive: it falls by itself, past its sustain level at its release
  // rate, so the sample plays out whenever the key goes up. One still on
  // its way to its sustain level when the sample would loop (a decay rate
  // of 0 never gets there) falls faster once its key goes up, which only
  // a note-off can say: it renders as a held one.
  const bool percussive = v.flash || (!e.sustained && sustain_seconds(e) <= max_settle);
  // A held drum renders to its sustain level and loops there, at twice
  // the time the rate tables give for reaching it (looping right at that
  // time measured lower on the fidelity songs): its zone is one key, so
  // the decay in the sample keeps its time, and both synthesizers play it
  // alike. Where that decay is too long for the sample, it renders at
  // full level and the zone decays it.
  const bool bake_decay =
      percussive || (e.sustained && kHeldSettleFactor * sustain_seconds(e) <= max_settle);
  const int longest = std::clamp(max_samples, kMinDrumSamples, kMaxDrumSamples);
  VoiceChip chip;
  load_drum(chip, v, bake_decay);
  if (percussive) return render_percussive(chip, longest);
  return render_held(chip, v, e, held_settle(v, e, bake_decay, max_settle), bake_decay, longest,
                     key_samples);
}

int sample_peak(const Sample& s) {
  // The highest and lowest values, kept in lanes of a fixed count that
  // the compiler can make one vector each: a bank's gain asks this of
  // every sample it holds, which is most of a bank's bytes.
  constexpr std::size_t kLanes = 16;
  std::int16_t hi[kLanes] = {}, lo[kLanes] = {};
  const std::int16_t* const v = s.pcm.data();
  const std::size_t n = s.pcm.size();
  std::size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    for (std::size_t k = 0; k < kLanes; ++k) {
      const std::int16_t x = v[i + k];  // a value, not std::max's reference
      hi[k] = x > hi[k] ? x : hi[k];
      lo[k] = x < lo[k] ? x : lo[k];
    }
  }
  int peak = 0;
  for (; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(v[i])));
  for (std::size_t k = 0; k < kLanes; ++k) {
    peak = std::max({peak, static_cast<int>(hi[k]), -static_cast<int>(lo[k])});
  }
  return peak;
}

}  // namespace fmquill
