// The reference timbres (midi/gm_timbres.cpp, written by
// scripts/gm-timbres.sh): every General MIDI program of each reference
// bank, played at each of kReferenceNotes on FluidSynth and measured as
// the chip's rendering of a patch is.
#ifndef FMQUILL_MIDI_GM_TIMBRES_H
#define FMQUILL_MIDI_GM_TIMBRES_H

#include "midi/timbre.h"

namespace fmquill {

constexpr int kReferenceBanks = 2;
constexpr int kPrograms = 128;
constexpr int kReferenceNoteCount = 5;
constexpr int kReferenceNotes[kReferenceNoteCount] = {36, 48, 60, 72, 84};
extern const char* const kReferenceBankNames[kReferenceBanks];
extern const Timbre kReferenceTimbres[kReferenceBanks][kPrograms][kReferenceNoteCount];

}  // namespace fmquill

#endif  // FMQUILL_MIDI_GM_TIMBRES_H
