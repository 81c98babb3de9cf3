// The song's own patches carried in its bank, for the way back: a MIDI
// file of ours turned into a RIX song again finds, for each preset (bank,
// program) its notes select, the chip registers of the patch behind it,
// and for each key of the kit the drum sound it was rendered from.
//
// They travel in the bank's INFO comment (ICMT), which SoundFont players
// show at most and never play: FluidSynth refuses a bank with an INFO
// chunk it does not know, and TiMidity++ warns of an unknown chunk
// anywhere, but both read a comment without a word. The comment is text,
// a line of explanation, then a line an item:
//   patch BANK PROGRAM HEX             PatchRegs, 12 bytes
//   drum KEY DRUM FLASH HEX            kCarriedDrumBytes of channels 6-8
// The format allows a comment 65,536 bytes long, its closing zero
// included; items past that are left out, the patches first kept.
#ifndef FMQUILL_SF2_CARRIED_H
#define FMQUILL_SF2_CARRIED_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chip/registers.h"
#include "midi/plan.h"
#include "midi/song.h"
#include "sf2/soundfont.h"

namespace fmquill {

struct CarriedPatch {
  int bank = 0;
  int program = 0;
  PatchRegs regs{};
};

// A drum sound as the registers of channels 6-8 hold it at its hit (every
// other register 0): the six operators' 20, 40, 60, 80, E0, then A6-A8,
// B6-B8, C6-C8 (feedback and connection) and BD. drum_sound_regs (chip/drums.h) reads the same of
// it as of the whole register file.
struct CarriedDrum {
  int key = 0;
  Drum drum = kBassDrum;
  bool flash = false;
  std::array<std::uint8_t, 256> chip{};
};

struct CarriedPatches {
  std::vector<CarriedPatch> patches;  // in the bank's order; the first of a preset stands
  std::vector<CarriedDrum> drums;
  const CarriedPatch* patch(int bank, int program) const;
  const CarriedDrum* drum(int key) const;
};

// The comment that carries song's patches at plan's presets and keys
// (its last byte not the closing zero, which the file adds).
std::string carried_comment(const FullSong& song, const Plan& plan);

// The patches a bank's bytes carry: found where the bank is a RIFF
// "sfbk" whose INFO list holds a comment of ours. ok is false for
// anything else (no bank, another program's, broken bytes), never a crash.
struct CarriedBank {
  bool ok = false;
  CarriedPatches carried;
};
CarriedBank read_carried_patches(const std::uint8_t* data, std::size_t size);
inline CarriedBank read_carried_patches(const std::vector<std::uint8_t>& bytes) {
  return read_carried_patches(bytes.data(), bytes.size());
}

}  // namespace fmquill

#endif  // FMQUILL_SF2_CARRIED_H
