// How unlike two timbres sound: their spectra compared as the fidelity
// meter compares its frames, their envelopes as far as a song lets them
// be heard (midi/hearing.h).
#ifndef FMQUILL_MIDI_TIMBRE_DISTANCE_H
#define FMQUILL_MIDI_TIMBRE_DISTANCE_H

#include <array>

#include "chip/pitch.h"
#include "midi/harmonics.h"
#include "midi/hearing.h"
#include "midi/timbre.h"

namespace fmquill {

// How unlike a and b sound at note, 0 for alike: the spectra compared as
// the fidelity meter compares its frames (the cosine of the roots of
// their powers per semitone, and per pitch class) over the harmonics
// heard at note (up to B7), the onset's less than the settled one's; the
// envelopes by their mean difference in decibels, each time as much as
// it is heard.
double timbre_distance(const Timbre& a, const Timbre& b, int note,
                       const Hearing& heard = kHeardWhole);

// The same for two of the chip's patches, whose power between the
// harmonics is of one kind and so counts as shared: 0 for a patch and
// itself.
double patch_distance(const Timbre& a, const Timbre& b, int note);

// A spectrum as the roots of its powers per semitone from the note's
// nominal frequency up to the top heard (each harmonic in a band of its
// own), and the same folded to the twelve pitch classes, as shares of the
// whole: the cosine of two such spectra, as the fidelity meter compares
// its frames, is then the sum of their products. The power between the
// harmonics is unlike from one sound to another (the chip's is aliasing
// and feedback, a sample's breath, hammer or detuning), so it counts in
// each sound's whole but is never taken as shared.
constexpr int kPitchClasses = kSemitones;
struct SpectrumRoots {
  std::array<double, kHarmonics> harmonic{};
  std::array<double, kPitchClasses> pitch_class{};
  double between = 0;
};

// A Timbre's spectra as roots, for the harmonics heard at one note:
// worked out once, to hold one timbre against many.
struct TimbreRoots {
  SpectrumRoots onset, body;
};
TimbreRoots timbre_roots(const Timbre& t, int note);

// timbre_distance of a and b with their roots at the note, both of the
// chip's own (both_chip) as patch_distance has it.
double timbre_distance(const Timbre& a, const TimbreRoots& a_roots, const Timbre& b,
                       const TimbreRoots& b_roots, const Hearing& heard, bool both_chip = false);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_TIMBRE_DISTANCE_H
