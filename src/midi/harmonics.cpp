// The spectrum: a note's harmonics read by Goertzel's recurrence under a
// Hann window, as shares of the whole sound in whole decibels.
#include "midi/harmonics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "chip/pitch.h"

namespace fmquill {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Nominal frequency of MIDI note n: what a General MIDI synthesizer plays
// it at.
double note_hz(int note) {
  return kConcertA * std::exp2((note - kConcertANote) / static_cast<double>(kSemitones));
}

// Whole decibels below the whole of a share of power, within floor.
std::uint8_t share_db(double share, int floor) {
  if (!(share > 0)) return static_cast<std::uint8_t>(floor);
  const long db = std::lround(-10.0 * std::log10(share));
  return static_cast<std::uint8_t>(std::clamp(db, 0L, static_cast<long>(floor)));
}

// Goertzel's recurrence at the frequencies whose coefficients are c, over
// the samples y: each one's last two states. Eight at a time, side by
// side in four pairs that stay in registers over all the samples (the
// compilers make vector instructions of the pairs): each frequency's
// arithmetic is its own, in the order it would have alone.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
constexpr std::size_t kAtOnce = 8;
static_assert(kHarmonics % kAtOnce == 0, "the harmonics come in eights");

void goertzel(const double* y, std::size_t size, const std::array<double, kHarmonics>& c,
              std::array<double, kHarmonics>& s1, std::array<double, kHarmonics>& s2) {
  for (std::size_t k = 0; k < kHarmonics; k += kAtOnce) {
    const Pair c0 = {c[k], c[k + 1]}, c1 = {c[k + 2], c[k + 3]};
    const Pair c2 = {c[k + 4], c[k + 5]}, c3 = {c[k + 6], c[k + 7]};
    Pair last0 = {0, 0}, last1 = last0, last2 = last0, last3 = last0;
    Pair before0 = last0, before1 = last0, before2 = last0, before3 = last0;
    // Two samples a step, so that the states change places by name.
    std::size_t i = 0;
    for (; i + 1 < size; i += 2) {
      const Pair x = {y[i], y[i]};
      const Pair now0 = x + c0 * last0 - before0;
      const Pair now1 = x + c1 * last1 - before1;
      const Pair now2 = x + c2 * last2 - before2;
      const Pair now3 = x + c3 * last3 - before3;
      const Pair next = {y[i + 1], y[i + 1]};
      before0 = next + c0 * now0 - last0;
      before1 = next + c1 * now1 - last1;
      before2 = next + c2 * now2 - last2;
      before3 = next + c3 * now3 - last3;
      // before* hold the newest states now, now* the ones before them.
      last0 = before0, last1 = before1, last2 = before2, last3 = before3;
      before0 = now0, before1 = now1, before2 = now2, before3 = now3;
    }
    if (i < size) {
      const Pair x = {y[i], y[i]};
      const Pair now0 = x + c0 * last0 - before0;
      const Pair now1 = x + c1 * last1 - before1;
      const Pair now2 = x + c2 * last2 - before2;
      const Pair now3 = x + c3 * last3 - before3;
      before0 = last0, before1 = last1, before2 = last2, before3 = last3;
      last0 = now0, last1 = now1, last2 = now2, last3 = now3;
    }
    const Pair lasts[] = {last0, last1, last2, last3};
    const Pair befores[] = {before0, before1, before2, before3};
    for (std::size_t h = 0; h < kAtOnce; ++h) {
      s1[k + h] = lasts[h / 2][h % 2];
      s2[k + h] = befores[h / 2][h % 2];
    }
  }
}

}  // namespace

std::size_t spectrum_samples(int note, int rate) {
  constexpr double kPeriods = 8;
  const long samples = std::lround(kPeriods * rate / note_hz(note));
  return static_cast<std::size_t>(std::clamp(samples, std::lround(kShortestSpectrumSeconds * rate),
                                             std::lround(kLongestSpectrumSeconds * rate)));
}

std::vector<double> spectrum_window(int note, int rate) {
  const std::size_t n = spectrum_samples(note, rate);
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i)
    w[i] = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n));
  return w;
}

const std::vector<double>& kept_spectrum_window(int note, int rate) {
  // By length: at most one a note and rate, the longest 2048 points.
  static std::map<std::size_t, std::vector<double>> kept;
  const std::size_t n = spectrum_samples(note, rate);
  const auto it = kept.find(n);
  if (it != kept.end()) return it->second;
  return kept.emplace(n, spectrum_window(note, rate)).first->second;
}

Spectrum measure_spectrum(const float* pcm, int note, int rate) {
  return measure_spectrum(pcm, note, rate, spectrum_window(note, rate));
}

namespace {

// The spectrum of samples of either type: every value of both is a
// double exactly, so both give the same spectrum of the same values.
template <typename Sample>
Spectrum spectrum_of(const Sample* pcm, int note, int rate, const std::vector<double>& w) {
  const std::size_t n = w.size();
  double weighted = 0, weights = 0;
  for (std::size_t i = 0; i < n; ++i) {
    weighted += w[i] * pcm[i];
    weights += w[i];
  }
  // The chip's output carries a constant offset wherever a wave is
  // lopsided (the half and the rectified sines, and frequency modulation
  // by them): often more power than the tone itself, and nothing a
  // listener hears. Left in, it would count as power between the
  // harmonics and hide the shape of the spectrum.
  const double offset = weighted / weights;
  // Every point written before it is read: no zeros first.
  const std::unique_ptr<double[]> y(new double[n]);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    y[i] = w[i] * (pcm[i] - offset);
    total += y[i] * y[i];
  }
  // Σw = n/2 and Σw² = 3n/8 for this window: a sine of amplitude A
  // gives |X|² = (A n/4)² at its frequency, and its power A²/2 is
  // 2|X|²/(Σw)²; the whole signal's power is Σ(wx)²/Σw².
  const double sum_w = static_cast<double>(n) / 2;
  total /= 3.0 * static_cast<double>(n) / 8;
  Spectrum s;
  if (!(total > 0)) {
    s.harmonic_db.fill(kSpectrumFloorDb);
    return s;
  }
  // Goertzel's recurrence at every harmonic's frequency.
  const double hz = note_hz(note);
  std::array<double, kHarmonics> c{}, s1{}, s2{};
  for (std::size_t k = 0; k < kHarmonics; ++k)
    c[k] = 2 * std::cos(2 * kPi * static_cast<double>(k + 1) * hz / rate);
  goertzel(y.get(), n, c, s1, s2);
  double harmonic = 0;
  for (int k = 1; k <= kHarmonics; ++k) {
    const auto at = static_cast<std::size_t>(k - 1);
    // Above half the rate a harmonic is not in the samples at all.
    const double power =
        k * hz < rate / 2.0
            ? 2 * (s1[at] * s1[at] + s2[at] * s2[at] - c[at] * s1[at] * s2[at]) / (sum_w * sum_w)
            : 0.0;
    harmonic += power;
    s.harmonic_db[at] = share_db(power / total, kSpectrumFloorDb);
  }
  s.noise_db = share_db(1.0 - harmonic / total, kSpectrumFloorDb);
  return s;
}

}  // namespace

Spectrum measure_spectrum(const float* pcm, int note, int rate, const std::vector<double>& w) {
  return spectrum_of(pcm, note, rate, w);
}

Spectrum measure_spectrum(const std::int16_t* pcm, int note, int rate,
                          const std::vector<double>& w) {
  return spectrum_of(pcm, note, rate, w);
}

}  // namespace fmquill
