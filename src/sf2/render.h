// Patches and drums rendered on an emulated chip of the bank's own (never
// the player's), each into a sample with its zone's envelope.
#ifndef FMQUILL_SF2_RENDER_H
#define FMQUILL_SF2_RENDER_H

#include <cmath>
#include <cstdint>

#include "capture/key_events.h"
#include "chip/pitch.h"
#include "chip/registers.h"
#include "sf2/soundfont.h"

namespace fmquill {

// A sample holds the sound as the chip plays it until both envelopes
// settle, between these two at most and least; its last whole periods
// then loop, and the zone's envelope carries the carrier on from there.
constexpr double kMaxSettle = 0.75;
constexpr double kMinSettle = 0.02;
// A loop is at least this long, and no longer than twice that or one
// doubled period of the lowest pitch rendered, the player's lowest note
// (F-Number 343 in Block 0, 16.3 Hz), whichever is longer: 5424 samples.
constexpr int kMinLoopSamples = 2048;
constexpr double kLowestRenderedHz = kPlayerFNumbers[0] * kChipRate / (1 << 20);
constexpr double kLongestPeriodSamples = 2 * kSampleRate / kLowestRenderedHz;  // doubled
constexpr int kMaxLoopSamples = static_cast<int>(kLongestPeriodSamples) + 1;   // rounded up
static_assert(kMaxLoopSamples >= 2 * kMinLoopSamples, "the lowest pitch's period is the longest");
// A drum is rendered until it falls silent, or for this long at most; no
// drum sample is longer.
constexpr int kMaxDrumSamples = 12 * kSampleRate;

// The loop's length at a pitch of hz: a whole number of doubled periods
// (so that a multiplier of one half still repeats), at least
// kMinLoopSamples, the count chosen up to twice that so the length falls
// nearest a whole sample.
std::uint32_t loop_samples(double hz);

// Patch p keyed at MIDI note root (the player's registers of that note),
// its carrier at full level, recorded for the settling time (at most
// max_settle) and looped; the zone's envelope does the carrier's decay
// and release where the sample cannot. held: how long the song holds the
// patch's notes (seconds that nine in ten of them end within), which
// says whether a percussive carrier's decay is heard with the key down.
Sample render_patch(const PatchRegs& p, int root, double max_settle, double held = HUGE_VAL);

// Whether render_patch bakes the carrier's decay into patch p's sample at
// root: a percussive carrier that reaches its sustain level within
// max_settle, where the song holds its notes (held) past that. The
// sample depends on held through this alone.
bool decay_in_sample(const PatchRegs& p, int root, double max_settle, double held);

// A drum sound as the chip first played it: the register file of its
// hit, every melodic key up, its sounding operator at full level and only
// its key down in BD. A percussive one (EG type clear, falling to its
// sustain level within max_settle), or one released in the tick it was
// struck in, renders until silent, or for max_samples (at most
// kMaxDrumSamples) and then fades out over 10 ms, and is not looped. A
// held one (EG type set, or percussive but still on its way to its
// sustain level when the sample would loop: it falls faster once its key
// goes up) settles (at most max_settle) and loops, and releases at its
// operator's release rate; past the loop the chip goes on playing it,
// key down, for up to key_samples and then its release, within
// max_samples, for synthesizers that play a kit's samples once through.
// The root is left to the kit, which plays it at its own key.
Sample render_drum(const DrumSound& v, double max_settle, int max_samples = kMaxDrumSamples,
                   int key_samples = kMaxDrumSamples);

// The loudest of s's values, as a magnitude (-32768 is 32768).
int sample_peak(const Sample& s);

}  // namespace fmquill

#endif  // FMQUILL_SF2_RENDER_H
