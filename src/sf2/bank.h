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

namespace fmquill {

class BankCache;

// The exclusive classes of the bank's zones: one for every melodic
// voice, since a chip channel sounds one note at a time and a new key
// cuts the old; one for each drum of the kit, in kDrums order, so that a
// drum cuts only itself, as its operator does on the chip.
constexpr int kMelodicClass = 1;
constexpr int drum_class(Drum d) { return 2 + d; }

// The bytes of the bank for song: per patch, samples rendered every few
// semitones across the notes it plays (sf2/budget.h), sustained sounds
// looped, the release at the carrier's rate, each preset at the bank and
// program plan gives it, and at bank 0 too where the plan says so, named
// by song_name, the patch and its program ("RI051 p3 Choir Aahs", cut to
// the format's 19 bytes); bank 0, program 0 as well where no patch is
// there (FluidSynth looks for it on every channel at start-up); and,
// where the song plays drums, a
// kit at bank 128, programs kKitProgram and 0, each drum sound at its key
// of the plan, which must be made for the song's own bank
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
