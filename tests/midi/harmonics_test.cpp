// The spectrum a patch's and a program's timbres are compared by: a
// note's harmonics as shares of the whole sound.
#include "midi/harmonics.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace fmquill
