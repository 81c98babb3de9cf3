// Where each patch of a full conversion is found: a General MIDI program
// and a bank of the song's own instruments.
#ifndef FMQUILL_MIDI_PRESETS_H
#define FMQUILL_MIDI_PRESETS_H

#include <cstdint>
#include <vector>

#include "chip/voice.h"
#include "midi/song.h"

namespace fmquill {

// The program comes from the median of the notes played with the patch,
// as for a channel of the plain file. Bank 0 is left to General MIDI; a
// patch's bank is 1 + its rank among the patches of the same program, so
// bank and program together name it alone (up to 127 patches a program;
// any beyond share the last bank).
struct PatchPreset {
  std::uint8_t bank;
  std::uint8_t program;
};
constexpr int kMaxBank = 127;

// One preset per patch of song, in patch order; with chip, the patches'
// sounds are rendered on it (timbre_programs).
std::vector<PatchPreset> patch_presets(const FullSong& song);
std::vector<PatchPreset> patch_presets(const FullSong& song, VoiceChip& chip);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_PRESETS_H
