// The SoundFont 2 bank of a full conversion: the song's own patches,
// rendered on AdPlug's emulated chip, one preset each at the bank and
// program that the full MIDI file selects for it.
#ifndef FMQUILL_SF2_BANK_H
#define FMQUILL_SF2_BANK_H

#include <cstdint>
#include <string>
#include <vector>

#include "midi/plan.h"
#include "midi/song.h"
#include "sf2/budget.h"
#include "sf2/soundfont.h"

namespace fmquill {

class BankCache;

// The exclusive classes of the bank's zones: one for every melodic
// voice, since a chip channel sounds one note at a time and a new key
// cuts the old; one for each drum of the kit, in kDrums order, so that a
// drum cuts only itself, as its operator does on the chip.
constexpr int kMelodicClass = 1;
constexpr int drum_class(Drum d) { return 2 + d; }

// The samples are rendered at the chip's own scale (a melodic voice at
// full level peaks at 4096), which FluidSynth, at its default gain of
// 0.2, plays a fifth as loud: some 14 dB below the chip, and as much
// below General MIDI banks, whose samples fill the 16 bits. The bank
// raises all of its samples alike, by kChipLevelGain where its loudest
// sample then still fits 16 bits, else as far as that one fits (a
// rhythm-mode drum peaks at up to 16384), so that the levels among the
// song's sounds stay the chip's and no sample clips. Not through the
// zones' initialAttenuation: FluidSynth reads that generator at 0.4 of
// the standard's centibels (as the hardware the format was made for
// did) and other players at the standard's, so levels set there would
// differ from one synthesizer to the next.
constexpr double kChipLevelGain = 5;
// The one factor a bank's samples are raised by, where the loudest value
// among them is peak (sample_peak): kChipLevelGain, or less (never below
// 1) as far as that value fits 16 bits.
double peak_gain(int peak);

// The bytes of the bank for song: per patch, samples rendered every few
// semitones across the notes it plays (sf2/budget.h), sustained sounds
// looped, the release at the carrier's rate, all raised by peak_gain,
// each preset at the bank and program plan gives it, and at bank 0 too where the plan says so,
// named by song_name, the patch and its program ("RI051 p3 Choir Aahs", cut to the format's 19
// bytes); bank 0, program 0 as well where no patch is there (FluidSynth looks for it on every
// channel at start-up); and, where the song plays drums, a kit at bank 128, programs kKitProgram
// and 0, each drum sound at its key of the plan, which must be made for the song's own bank
// (Plan::own_bank). Empty for a song whose patches would need more than
// the sample budget (sf2/budget.h) even at their shortest (some 2,600
// zones of the default budget). With a cache, the samples it holds from
// earlier songs are taken from it and those rendered are kept there: the
// bytes are the same.
std::vector<std::uint8_t> build_bank(const FullSong& song, const Plan& plan,
                                     long sample_budget = kSampleBudget, BankCache* cache = nullptr,
                                     const std::string& song_name = "");

}  // namespace fmquill

#endif  // FMQUILL_SF2_BANK_H
