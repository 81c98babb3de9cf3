// Standard MIDI File output of a full conversion: every key press with its
// velocity, pitch bends, Expression, a program per patch, and the drums.
#ifndef FMQUILL_FULL_WRITER_H
#define FMQUILL_FULL_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "song.h"

namespace fmquill {

// Where a patch's sound is found: a General MIDI program (from the median
// of the notes played with it, as in the plain file) and, for a bank of
// the song's own instruments, a bank number. Bank 0 is left to General
// MIDI; a patch's bank is 1 + its rank among the patches of the same
// program, so bank and program together name it alone (up to 127 patches
// a program; any beyond share the last bank).
struct PatchPreset {
  std::uint8_t bank;
  std::uint8_t program;
};
std::vector<PatchPreset> patch_presets(const FullSong& song);

// The bytes of a full MIDI file: format 0, one track, the same division
// and tempo as the plain file. At tick 0 every channel with melodic notes
// gets the pitch bend range (RPN 0) of kBendRangeSemitones; then the
// events in their order. With bank_select, every program change is
// preceded by a Bank Select (controller 0) of the patch's bank.
std::vector<std::uint8_t> build_full_midi_file(const FullSong& song, bool bank_select);

// Writes that file at path; the same promises as write_midi_file.
bool write_full_midi_file(const std::string& path, const FullSong& song, bool bank_select);

}  // namespace fmquill

#endif  // FMQUILL_FULL_WRITER_H
