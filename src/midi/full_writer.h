// The full Standard MIDI File: every key press with its velocity, pitch
// bends, Expression, a program per patch, and the drums.
#ifndef FMQUILL_MIDI_FULL_WRITER_H
#define FMQUILL_MIDI_FULL_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "midi/presets.h"
#include "midi/song.h"

namespace fmquill {

// The bytes of a full MIDI file: format 0, one track, the same division
// and tempo as the plain file. At tick 0 every channel with melodic notes
// gets the pitch bend range (RPN 0) of kBendRangeSemitones; then the
// events in their order, each program change at the patch's program of
// patch_presets, each drum hit at its sound's key of kit_keys. With
// own_bank (the song's bank goes beside the file), every program change
// is preceded by a Bank Select (controller 0) of the patch's bank, and
// the drum sounds play at the keys of the bank's kit.
std::vector<std::uint8_t> build_full_midi_file(const FullSong& song, bool own_bank);

// The same with the presets already worked out (patch_presets(song)).
std::vector<std::uint8_t> build_full_midi_file(const FullSong& song, bool own_bank,
                                               const std::vector<PatchPreset>& presets);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_FULL_WRITER_H
