// The SoundFont 2 bank of a full conversion: the song's own patches,
// rendered on AdPlug's emulated chip, one preset each at the bank and
// program that the full MIDI file selects for it.
#ifndef FMQUILL_BANK_WRITER_H
#define FMQUILL_BANK_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "song.h"

namespace fmquill {

// The bank's path beside a MIDI file: ".sf2" in place of the name's
// suffix (x.mid -> x.sf2), or added where the name has none; never the
// MIDI file's own path.
std::string bank_path_for(const std::string& midi_path);

// The bytes of the bank for song: per patch, samples rendered every few
// semitones across the notes it plays, sustained sounds looped, the
// release at the carrier's rate, each preset at the bank and program of
// patch_presets; bank 0, program 0 as well (FluidSynth looks for it on
// every channel at start-up); and, where the song plays drums, a kit at
// bank 128, program 0. Empty for a song whose patches would need more
// than 32 MiB of samples even at their shortest (some 2,600 zones).
std::vector<std::uint8_t> build_bank(const FullSong& song);

// Writes that bank at path; the same promises as write_midi_file, and
// false if the bank could not be made.
bool write_bank(const std::string& path, const FullSong& song);

}  // namespace fmquill

#endif  // FMQUILL_BANK_WRITER_H
