// The spectrum: a note's harmonics read by Goertzel's recurrence under a
// Hann window, as shares of the whole sound in whole decibels.
#include "midi/harmonics.h"

#include <algorithm>
#include <cmath>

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

Spectrum measure_spectrum(const float* pcm, int note, int rate) {
  return measure_spectrum(pcm, note, rate, spectrum_window(note, rate));
}

Spectrum measure_spectrum(const float* pcm, int note, int rate, const std::vector<double>& w) {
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
  std::vector<double> y(n);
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
  // Goertzel's recurrence at every harmonic's frequency, all of them in
  // one pass over the samples: each harmonic's arithmetic is its own, in
  // the order it would have alone, and the harmonics side by side are
  // what the compiler makes vector instructions of.
  const double hz = note_hz(note);
  std::array<double, kHarmonics> c{}, s1{}, s2{};
  for (std::size_t k = 0; k < kHarmonics; ++k)
    c[k] = 2 * std::cos(2 * kPi * static_cast<double>(k + 1) * hz / rate);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < kHarmonics; ++k) {
      const double s0 = y[i] + c[k] * s1[k] - s2[k];
      s2[k] = s1[k];
      s1[k] = s0;
    }
  }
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

}  // namespace fmquill
