// The spectrum a patch's and a program's timbres are compared by: a
// note's harmonics as shares of the whole sound.
#include "midi/harmonics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "chip/pitch.h"

namespace fmquill {
namespace {

TEST(Spectrum, AConstantOffsetIsNoPartOfIt) {
  // The chip's lopsided waves (the half and the rectified sines) carry a
  // constant offset, often more power than the tone, which a listener
  // does not hear. A tone on the second harmonic of concert A, alone and
  // lifted by three times its amplitude: the same spectrum.
  const std::size_t n = spectrum_samples(kConcertANote);
  std::vector<float> tone(n), lifted(n);
  for (std::size_t i = 0; i < n; ++i) {
    tone[i] = static_cast<float>(
        1000 * std::sin(2 * M_PI * 2 * kConcertA * static_cast<double>(i) / kSampleRate));
    lifted[i] = tone[i] + 3000;
  }
  const Spectrum alone = measure_spectrum(tone.data(), kConcertANote);
  const Spectrum with_offset = measure_spectrum(lifted.data(), kConcertANote);
  const auto db = [](const Spectrum& s) {
    std::vector<int> v(s.harmonic_db.begin(), s.harmonic_db.end());
    v.push_back(s.noise_db);
    return v;
  };
  EXPECT_EQ(alone.harmonic_db[1], 0) << "the tone is all on the second harmonic";
  EXPECT_EQ(db(with_offset), db(alone)) << "harmonics 1-24, then what lies between them";
}

// The spectrum as one would first write it down: the offset taken out,
// the Hann window, and Goertzel's recurrence for one harmonic after
// another, each share in whole decibels below the whole.
Spectrum literal_spectrum(const std::vector<float>& pcm, int note, int rate) {
  const std::size_t n = spectrum_samples(note, rate);
  const std::vector<double> w = spectrum_window(note, rate);
  double weighted = 0, weights = 0;
  for (std::size_t i = 0; i < n; ++i) {
    weighted += w[i] * pcm[i];
    weights += w[i];
  }
  std::vector<double> y(n);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    y[i] = w[i] * (pcm[i] - weighted / weights);
    total += y[i] * y[i];
  }
  total /= 3.0 * static_cast<double>(n) / 8;
  const auto db = [](double share) {
    if (!(share > 0)) return static_cast<std::uint8_t>(kSpectrumFloorDb);
    return static_cast<std::uint8_t>(
        std::clamp(std::lround(-10.0 * std::log10(share)), 0L, long{kSpectrumFloorDb}));
  };
  const double hz = kConcertA * std::exp2((note - kConcertANote) / 12.0);
  const double sum_w = static_cast<double>(n) / 2;
  Spectrum s;
  double harmonic = 0;
  for (int k = 1; k <= kHarmonics; ++k) {
    const double c = 2 * std::cos(2 * M_PI * k * hz / rate);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double s0 = y[i] + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power =
        k * hz < rate / 2.0 ? 2 * (s1 * s1 + s2 * s2 - c * s1 * s2) / (sum_w * sum_w) : 0.0;
    harmonic += power;
    s.harmonic_db[static_cast<std::size_t>(k - 1)] = db(power / total);
  }
  s.noise_db = db(1.0 - harmonic / total);
  return s;
}

TEST(Spectrum, EveryHarmonicAsItsOwnRecurrenceGivesIt) {
  // The harmonics are read side by side, two samples a step: each one's
  // share what its own recurrence alone gives, at every length of window
  // (odd and even) the notes take at both rates, for sounds of many
  // harmonics at random levels over noise, and the same with a click on
  // the window's last sample, where the window weighs it least.
  std::mt19937 rng(36);
  std::uniform_real_distribution<double> level(0, 3000), noise(-200, 200);
  for (const int rate : {32000, kSampleRate}) {
    for (int note = 12; note <= 107; note += 5) {
      SCOPED_TRACE(::testing::Message() << "rate " << rate << ", note " << note);
      const std::size_t n = spectrum_samples(note, rate);
      const double hz = kConcertA * std::exp2((note - kConcertANote) / 12.0);
      std::array<double, kHarmonics> amplitude;
      for (double& a : amplitude) a = level(rng);
      std::vector<float> pcm(n);
      for (std::size_t i = 0; i < n; ++i) {
        double x = noise(rng);
        for (int k = 1; k <= kHarmonics; ++k) {
          x += amplitude[static_cast<std::size_t>(k - 1)] *
               std::sin(2 * M_PI * k * hz * static_cast<double>(i) / rate);
        }
        pcm[i] = static_cast<float>(x);
      }
      for (const bool click : {false, true}) {
        if (click) pcm[n - 1] = 1e9f;
        const Spectrum literal = literal_spectrum(pcm, note, rate);
        const Spectrum measured = measure_spectrum(pcm.data(), note, rate);
        EXPECT_TRUE(std::equal(measured.harmonic_db.begin(), measured.harmonic_db.end(),
                               literal.harmonic_db.begin()));
        EXPECT_EQ(measured.noise_db, literal.noise_db);
      }
    }
  }
}

TEST(Spectrum, TheChipsSamplesAndTheWindowKeptGiveWhatFloatsAndAFreshWindowGive) {
  // The patches' spectra are read straight from the chip's 16-bit samples
  // under windows kept from the notes before: the same spectrum as their
  // values as floats under the window worked out anew, at every note of
  // both rates (notes that share a window's length among them), over the
  // whole 16-bit range, lopsided and clipped ones included.
  std::mt19937 rng(16);
  std::uniform_int_distribution<int> value(-32768, 32767);
  for (const int rate : {32000, kSampleRate}) {
    for (int note = 0; note <= 127; note += 3) {
      SCOPED_TRACE(::testing::Message() << "rate " << rate << ", note " << note);
      const std::size_t n = spectrum_samples(note, rate);
      const std::vector<double>& kept = kept_spectrum_window(note, rate);
      EXPECT_TRUE(kept == spectrum_window(note, rate));
      std::vector<std::int16_t> pcm(n);
      const int lift = note % 2 == 0 ? 0 : 20000;
      for (std::int16_t& v : pcm)
        v = static_cast<std::int16_t>(std::clamp(value(rng) + lift, -32768, 32767));
      const std::vector<float> floats(pcm.begin(), pcm.end());
      const Spectrum chip = measure_spectrum(pcm.data(), note, rate, kept);
      const Spectrum fresh = measure_spectrum(floats.data(), note, rate);
      EXPECT_TRUE(chip.harmonic_db == fresh.harmonic_db);
      EXPECT_EQ(chip.noise_db, fresh.noise_db);
    }
  }
}

}  // namespace
}  // namespace fmquill
