#include "midi/presets.h"

#include <algorithm>

#include "midi/gm.h"
#include "midi/timbre.h"

namespace fmquill {

std::vector<PatchPreset> patch_presets(const FullSong& song) {
  const std::vector<std::uint8_t> programs = timbre_programs(song);
  std::vector<PatchPreset> presets;
  presets.reserve(song.patches.size());
  int rank[kNoteValues] = {};
  for (const std::uint8_t program : programs) {
    const int bank = std::min(1 + rank[program]++, kMaxBank);
    presets.push_back(PatchPreset{static_cast<std::uint8_t>(bank), program});
  }
  return presets;
}

}  // namespace fmquill
