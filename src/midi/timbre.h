// What a sound is like, told by features that do not hang on any one
// synthesizer's samples: its spectra (midi/harmonics.h) when the note
// starts and when it has settled, and its envelope; and a patch's, as the
// chip sounds it.
//
// A General MIDI program played at note n and a patch keyed at note n are
// compared where a listener hears both: on the harmonics of note n's
// nominal frequency. The chip plays the RIX player's notes an octave above
// their MIDI names (chip/pitch.h), so a patch with multiplier 1 sounds on
// the even harmonics only, and the program that best matches it is one
// that puts its own power there too.
#ifndef FMQUILL_MIDI_TIMBRE_H
#define FMQUILL_MIDI_TIMBRE_H

#include <array>
#include <cstdint>

#include "chip/registers.h"
#include "chip/voice.h"
#include "midi/harmonics.h"

namespace fmquill {

// The envelope: the level, key down, at kEnvelopeSeconds after the key
// press, in decibels below the loudest (0 to kEnvelopeFloorDb); and how
// far it fell kReleaseSeconds after the key went up, kKeyUpSeconds after
// the press (0 to kEnvelopeFloorDb); whole decibels.
constexpr int kEnvelopeTimes = 6;
constexpr double kEnvelopeSeconds[kEnvelopeTimes] = {0.01, 0.03, 0.08, 0.2, 0.5, 1.1};
constexpr double kKeyUpSeconds = 1.2;
constexpr int kReleaseTimes = 2;
constexpr double kReleaseSeconds[kReleaseTimes] = {0.1, 0.3};
constexpr int kEnvelopeFloorDb = 48;

// The spectrum when the note starts and when it has settled.
constexpr double kOnsetSeconds = 0.03;
constexpr double kBodySeconds = 0.3;

struct Timbre {
  Spectrum onset, body;
  std::array<std::uint8_t, kEnvelopeTimes> level_db{};
  std::array<std::uint8_t, kReleaseTimes> fall_db{};
};

// The rate the chip renders a patch at for its spectra. The harmonics a
// listener (and the fidelity meter) weighs lie below B7 (3,951 Hz), and
// the emulator costs as much a sample at any rate, so fewer samples cost
// less; but it makes its partials at the rate it is given, and below
// about 32 kHz those of a bright patch (strong feedback or modulation)
// fold back into the harmonics compared and blur them. The reference
// timbres come from 44.1 kHz.
constexpr int kAnalysisRate = 32000;

// Whether patch p makes any sound: an operator that is heard has an
// attack rate above 0.
bool patch_sounds(const PatchRegs& p);

// Patch p at note: both spectra rendered on chip's channel 0 at its rate,
// each operator held at the level its envelope has at kOnsetSeconds and
// at kBodySeconds (two renders of a few hundred samples); the envelope
// from the chip's rate tables at that note (midi/envelope_model.h), its
// fall from the key going up at key_up (at most kKeyUpSeconds). Without a
// chip, on one of its own at kAnalysisRate.
Timbre patch_timbre(const PatchRegs& p, int note, VoiceChip& chip, double key_up = kKeyUpSeconds);
Timbre patch_timbre(const PatchRegs& p, int note, double key_up = kKeyUpSeconds);

// The two halves of patch_timbre, for those that keep one of them: the
// envelope, worked out from the rate tables alone, and the spectra,
// rendered on chip (render_samples(note, rate) samples of it).
void patch_envelope(const PatchRegs& p, int note, double key_up, Timbre& t);
struct PatchSpectra {
  Spectrum onset, body;
};
PatchSpectra patch_spectra(const PatchRegs& p, int note, VoiceChip& chip);
int render_samples(int note, int rate);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_TIMBRE_H
