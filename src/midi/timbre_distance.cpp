// The distance: a spectrum's harmonics heard at a note as roots of their
// shares of power, compared by their products, and the envelopes by
// their differences in decibels, weighed by how loud and how much heard.
#include "midi/timbre_distance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace fmquill {

namespace {

// The power share of each whole decibel below the whole, worked out once.
std::array<double, kSpectrumFloorDb + 1> powers() {
  std::array<double, kSpectrumFloorDb + 1> a{};
  for (int db = 0; db < kSpectrumFloorDb; ++db)
    a[static_cast<std::size_t>(db)] = std::pow(10.0, -db / 10.0);
  return a;  // the floor itself is nothing at all
}
const std::array<double, kSpectrumFloorDb + 1> kPower = powers();

double power(std::uint8_t db) { return kPower[std::min<std::size_t>(db, kSpectrumFloorDb)]; }

// The semitone above the note's nominal frequency of each harmonic.
std::array<int, kHarmonics> harmonic_semitones() {
  std::array<int, kHarmonics> s{};
  for (int k = 1; k <= kHarmonics; ++k)
    s[static_cast<std::size_t>(k - 1)] = static_cast<int>(std::lround(kSemitones * std::log2(k)));
  return s;
}
const std::array<int, kHarmonics> kSemitoneOf = harmonic_semitones();

// The top of the semitone spectra that a listener's ear and the fidelity
// meter read: B7 (note 107).
constexpr int kTopNote = 107;

// The harmonics heard at note: those at or below kTopNote.
int harmonics_heard(int note) {
  int k = 0;
  while (k < kHarmonics && note + kSemitoneOf[static_cast<std::size_t>(k)] <= kTopNote) ++k;
  return std::max(k, 1);
}

SpectrumRoots roots(const Spectrum& s, int heard) {
  SpectrumRoots r;
  double whole = power(s.noise_db);
  for (int k = 0; k < heard; ++k) {
    const double p = power(s.harmonic_db[static_cast<std::size_t>(k)]);
    r.harmonic[static_cast<std::size_t>(k)] = p;
    r.pitch_class[static_cast<std::size_t>(kSemitoneOf[static_cast<std::size_t>(k)] %
                                           kPitchClasses)] += p;
    whole += p;
  }
  if (!(whole > 0)) return r;
  for (double& x : r.harmonic) x = std::sqrt(x / whole);
  for (double& x : r.pitch_class) x = std::sqrt(x / whole);
  r.between = std::sqrt(power(s.noise_db) / whole);
  return r;
}

template <std::size_t N>
double dot(const std::array<double, N>& a, const std::array<double, N>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < N; ++i) sum += a[i] * b[i];
  return sum;
}

// How alike two spectra are at note: over semitones, and somewhat over
// pitch classes, where a program's partials that fall between the
// patch's harmonics (a bell's, a drum's) blur every note's pitch.
constexpr double kChromaWeight = 0.3;

// Two of the chip's own sounds make the same kind of power between their
// harmonics (aliasing, feedback), so there it is shared: a patch is then
// alike itself, however noisy.
double spectrum_likeness(const SpectrumRoots& a, const SpectrumRoots& b, bool both_chip = false) {
  const double between = both_chip ? a.between * b.between : 0.0;
  return (1 - kChromaWeight) * (dot(a.harmonic, b.harmonic) + between) +
         kChromaWeight * (dot(a.pitch_class, b.pitch_class) + between);
}

// How the parts of a distance weigh: the settled spectrum is what most
// of a note sounds like, the onset the first few frames; the envelope is
// how loud the note is from frame to frame.
constexpr double kOnsetWeight = 0.35;
constexpr double kEnvelopeWeight = 1.0;
constexpr double kReleaseWeight = 0.25;

// The amplitude of each whole decibel below the loudest, worked out once:
// a difference of level weighs as much as the louder of the two sounds
// is heard then. Near silence on both sides, decibels apart are nothing
// a listener tells; one loud where the other is quiet is a note heard
// against one missing.
std::array<double, kEnvelopeFloorDb + 1> amplitudes() {
  std::array<double, kEnvelopeFloorDb + 1> a{};
  for (int db = 0; db <= kEnvelopeFloorDb; ++db)
    a[static_cast<std::size_t>(db)] = std::pow(10.0, -db / 20.0);
  return a;
}
const std::array<double, kEnvelopeFloorDb + 1> kAmplitude = amplitudes();

}  // namespace

TimbreRoots timbre_roots(const Timbre& t, int note) {
  const int heard = harmonics_heard(note);
  return {roots(t.onset, heard), roots(t.body, heard)};
}

double timbre_distance(const Timbre& a, const TimbreRoots& ar, const Timbre& b,
                       const TimbreRoots& br, const Hearing& heard, bool both_chip) {
  const double spectra = kOnsetWeight * spectrum_likeness(ar.onset, br.onset, both_chip) +
                         (1 - kOnsetWeight) * spectrum_likeness(ar.body, br.body, both_chip);
  double level = 0, fall = 0;
  for (std::size_t i = 0; i < kEnvelopeTimes; ++i) {
    const double louder =
        kAmplitude[std::min<std::size_t>(std::min(a.level_db[i], b.level_db[i]), kEnvelopeFloorDb)];
    level += heard.held[i] * louder * std::abs(a.level_db[i] - b.level_db[i]);
  }
  for (std::size_t i = 0; i < kReleaseTimes; ++i)
    fall += heard.released[i] * std::abs(a.fall_db[i] - b.fall_db[i]);
  return 1 - spectra + kEnvelopeWeight * level / (kEnvelopeTimes * kEnvelopeFloorDb) +
         kReleaseWeight * fall / (kReleaseTimes * kEnvelopeFloorDb);
}

double timbre_distance(const Timbre& a, const Timbre& b, int note, const Hearing& heard) {
  return timbre_distance(a, timbre_roots(a, note), b, timbre_roots(b, note), heard);
}

double patch_distance(const Timbre& a, const Timbre& b, int note) {
  return timbre_distance(a, timbre_roots(a, note), b, timbre_roots(b, note), kHeardWhole, true);
}

}  // namespace fmquill
