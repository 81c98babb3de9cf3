// What a sound is like, told by features that do not hang on any one
// synthesizer's samples, and the General MIDI program each patch sounds
// most like by them.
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
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chip/registers.h"
#include "chip/voice.h"
#include "midi/gm.h"
#include "midi/song.h"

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
// one measure for both sides: the chip's rendering of a patch here, and
// the General MIDI programs' renderings by tools/gm_timbres.cpp.
Spectrum measure_spectrum(const float* pcm, int note, int rate = kSampleRate);

// The same with the window it weighs the samples by, spectrum_window's
// at that note and rate, worked out once for the spectra of one note.
std::vector<double> spectrum_window(int note, int rate = kSampleRate);
Spectrum measure_spectrum(const float* pcm, int note, int rate, const std::vector<double>& window);

// The rate the chip renders a patch at for its spectra. The harmonics a
// listener (and the fidelity meter) weighs lie below B7 (3,951 Hz), and
// the emulator costs as much a sample at any rate, so fewer samples cost
// less; but it makes its partials at the rate it is given, and below
// about 32 kHz those of a bright patch (strong feedback or modulation)
// fold back into the harmonics compared and blur them. The reference
// timbres come from 44.1 kHz.
constexpr int kAnalysisRate = 32000;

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

// How much of an envelope a song lets be heard: for each of
// kEnvelopeSeconds, the share of the time a patch's notes sound that is
// in notes still held then; for each of kReleaseSeconds, the share of its
// key-ups after which the channel stays silent that long. A song of short
// notes never lets its patch's later levels tell, nor its release ring,
// and an instrument that differs only there sounds the same in it.
// kHeardWhole: every note held past the last time and ringing out.
struct Hearing {
  std::array<double, kEnvelopeTimes> held;
  std::array<double, kReleaseTimes> released;
};
constexpr Hearing kHeardWhole = {{1, 1, 1, 1, 1, 1}, {1, 1}};

// The envelope part of a Timbre measured on audio at 44.1 kHz from a key
// press at pcm[0], the key going up at kKeyUpSeconds; count samples,
// which reach at least kKeyUpSeconds + the last of kReleaseSeconds.
void measure_envelope(const float* pcm, std::size_t count, Timbre& t);

// Whether patch p makes any sound: an operator that is heard has an
// attack rate above 0.
bool patch_sounds(const PatchRegs& p);

// Patch p at note: both spectra rendered on chip's channel 0 at its rate,
// each operator held at the level its envelope has at kOnsetSeconds and
// at kBodySeconds (two renders of a few hundred samples); the envelope
// from the chip's rate tables at that note (chip/envelope.h), its fall
// from the key going up at key_up (at most kKeyUpSeconds). Without a
// chip, on one of its own at kAnalysisRate.
Timbre patch_timbre(const PatchRegs& p, int note, VoiceChip& chip, double key_up = kKeyUpSeconds);
Timbre patch_timbre(const PatchRegs& p, int note, double key_up = kKeyUpSeconds);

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

// The reference timbres (midi/gm_timbres.cpp, written by
// scripts/gm-timbres.sh): every General MIDI program of each reference
// bank, played at each of kReferenceNotes.
constexpr int kReferenceBanks = 2;
constexpr int kPrograms = 128;
constexpr int kReferenceNoteCount = 5;
constexpr int kReferenceNotes[kReferenceNoteCount] = {36, 48, 60, 72, 84};
extern const char* const kReferenceBankNames[kReferenceBanks];
extern const Timbre kReferenceTimbres[kReferenceBanks][kPrograms][kReferenceNoteCount];

// General MIDI's sound effects (Guitar Fret Noise to Gunshot) are no
// instruments: no patch is given one.
constexpr int kFirstSoundEffect = 120;

// Each patch's Hearing in song, in patch order, from its notes' lengths
// and the silences after them on their channels (the song's end closing
// the last), over the track's first 65,536 events; a patch none of them
// plays is heard whole.
std::vector<Hearing> patch_hearings(const FullSong& song);

// When, as heard, a patch's keys go up: the first of kEnvelopeSeconds
// that less than half of its sounding time is held past, kKeyUpSeconds
// where more is held past them all. A release is heard from the level a
// note has when its key goes up: a patch that decays as it is held and
// rings on when let go is, in a song of short notes, a sound that rings
// on; measured from a key-up only after it has faded, it would seem to
// stop dead, as a program that is cut off at the key-up does.
double key_up_seconds(const Hearing& heard);

// The General MIDI program (0-based) whose reference timbres are nearest
// to t, over the notes of histogram (count of them), the envelopes
// compared as far as heard, averaged over the reference banks: what
// serves every bank, not the one nearest to a single bank's samples.
std::uint8_t program_by_timbre(const Timbre& t, const NoteHistogram& histogram, std::uint32_t count,
                               const Hearing& heard = kHeardWhole);

// A program for each patch of song, in patch order: by timbre at the
// patch's median note, its release from the key-up the song lets be
// heard (key_up_seconds), as far as the song lets it be heard; a patch that
// makes no sound keeps the median rule's (program_for_median). Patches
// that sound alike share the program of the one of them with the most
// notes. The patches are rendered in turn on analysis, a chip at
// kAnalysisRate, or without one on a chip of its own, made only when one
// of them sounds.
// With orders, each patch's programs but the sound effects, nearest
// first, by timbre as above (a patch that makes no sound: by number from
// its median rule's).
using ProgramOrder = std::array<std::uint8_t, kFirstSoundEffect>;
std::vector<std::uint8_t> timbre_programs(const FullSong& song, VoiceChip* analysis = nullptr,
                                          std::vector<ProgramOrder>* orders = nullptr);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_TIMBRE_H
