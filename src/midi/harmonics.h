// A sound's spectrum on the harmonics of a note, measured alike on the
// chip's rendering of a patch and on a General MIDI program's samples, so
// that the two can be compared (midi/timbre_distance.h).
#ifndef FMQUILL_MIDI_HARMONICS_H
#define FMQUILL_MIDI_HARMONICS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chip/registers.h"

namespace fmquill {

// Harmonics of a note's nominal frequency that a spectrum holds: up to
// this one, every harmonic is more than a semitone from the next but one,
// so they fall in bands of their own as a listener (and the semitone
// spectra of tests/support/fidelity.h) tells them apart.
constexpr int kHarmonics = 24;

// A spectrum: the power of each harmonic and of everything between them
// (noise, and partials off the note's harmonics), as shares of the whole,
// in whole decibels below it (0 to kSpectrumFloorDb). Whole decibels on
// both sides, so that the reference table is made of the very records
// the chip's renderings give.
constexpr int kSpectrumFloorDb = 90;
struct Spectrum {
  std::array<std::uint8_t, kHarmonics> harmonic_db{};
  std::uint8_t noise_db = kSpectrumFloorDb;
};

// Samples a spectrum reads at note, at rate samples a second: eight
// periods of its nominal frequency under a Hann window, which keep
// neighbouring harmonics well apart and still forgive a sound a few cents
// off the note, within kShortestSpectrumSeconds and
// kLongestSpectrumSeconds.
constexpr double kShortestSpectrumSeconds = 512.0 / kSampleRate;
constexpr double kLongestSpectrumSeconds = 2048.0 / kSampleRate;
std::size_t spectrum_samples(int note, int rate = kSampleRate);

// The spectrum of the spectrum_samples(note, rate) samples at pcm. The
// one measure for both sides: the chip's rendering of a patch
// (midi/timbre.h), and the General MIDI programs' renderings by
// tools/gm_timbres.cpp.
Spectrum measure_spectrum(const float* pcm, int note, int rate = kSampleRate);

// The same with the window it weighs the samples by, spectrum_window's
// at that note and rate, worked out once for the spectra of one note.
std::vector<double> spectrum_window(int note, int rate = kSampleRate);
Spectrum measure_spectrum(const float* pcm, int note, int rate, const std::vector<double>& window);
// The same of the chip's own 16-bit samples.
Spectrum measure_spectrum(const std::int16_t* pcm, int note, int rate,
                          const std::vector<double>& window);

// spectrum_window(note, rate), worked out once for the whole process and
// kept: a window depends on its length alone, which many notes share
// (every note below F3 takes the longest, every one from F5 up the
// shortest), and each of its points costs a cosine. Not for threads.
const std::vector<double>& kept_spectrum_window(int note, int rate = kSampleRate);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_HARMONICS_H
