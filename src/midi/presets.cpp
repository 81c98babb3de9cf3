#include "midi/presets.h"

#include <algorithm>

#include "midi/gm.h"
#include "midi/timbre.h"

namespace fmquill {

namespace {

// Each program's patches told apart by their banks.
std::vector<PatchPreset> presets_of(const std::vector<std::uint8_t>& programs) {
  std::vector<PatchPreset> presets;
  presets.reserve(programs.size());
  int rank[kNoteValues] = {};
  for (const std::uint8_t program : programs) {
    const int bank = std::min(1 + rank[program]++, kMaxBank);
    presets.push_back(PatchPreset{static_cast<std::uint8_t>(bank), program});
  }
  return presets;
}

}  // namespace

std::vector<PatchPreset> patch_presets(const FullSong& song) {
  return presets_of(timbre_programs(song));
}

std::vector<PatchPreset> patch_presets(const FullSong& song, VoiceChip& chip) {
  return presets_of(timbre_programs(song, chip));
}

}  // namespace fmquill
