// Where each patch of a full conversion is found: a General MIDI program
// and a bank of the song's own instruments.
#ifndef FMQUILL_MIDI_PRESETS_H
#define FMQUILL_MIDI_PRESETS_H

#include <cstdint>
#include <vector>

#include "chip/voice.h"
#include "midi/song.h"
#include "midi/timbre_choice.h"

namespace fmquill {

// The program is the General MIDI instrument the patch sounds most like
// (midi/timbre_choice.h); one that makes no sound keeps the program of the
// median of its notes, as a channel of the plain file has. Bank 0 is left to General MIDI; a
// patch's bank is the n-th of patch_bank's for the n-th patch of the
// same program, so bank and program together name it alone (up to 120
// patches a program; any beyond share the last bank).
struct PatchPreset {
  std::uint8_t bank;
  std::uint8_t program;
  // The song's bank holds the patch at bank 0 too, at this program, which
  // no other patch of the song has: where a sequencer sets bank 0 on
  // importing the file, it finds the patch all the same.
  bool in_bank_zero = false;
};

// The n-th bank (from 1) a patch may take: 1-125 but those that
// TiMidity++ would play from its configuration instead of the song's
// bank (Debian's configurations of General MIDI sets define banks 8, 9,
// 16, 126 and 127) and those that turn a channel into a drum or effects
// part on General MIDI 2 (120) and XG (64, 126, 127) synthesizers. The
// others name variations of the program on GS synthesizers, which play
// the program itself where they have none; General MIDI synthesizers
// read no Bank Select. Past the 120th, the 120th.
int patch_bank(int n);

// One preset per patch of song, in patch order; each patch's sound is
// rendered on analysis or an emulated chip of its own, unless a run's
// cache holds it (timbre_programs).
//
// For the song's own bank (own_bank), every patch a program of its own,
// so that the bank can hold them all at bank 0 as well: the patches of
// most notes first, each at its program by timbre where no patch took it
// yet, else at the nearest by timbre that is free, in_bank_zero and at
// patch_bank(1). Past the 120 programs but the sound effects, a patch
// keeps its program by timbre at the next of patch_bank's banks.
std::vector<PatchPreset> patch_presets(const FullSong& song, VoiceChip* analysis = nullptr,
                                       bool own_bank = false, TimbreCache* cache = nullptr);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_PRESETS_H
