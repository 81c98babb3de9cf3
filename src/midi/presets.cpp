#include "midi/presets.h"

#include <algorithm>

#include "midi/gm.h"

namespace fmquill {

std::vector<PatchPreset> patch_presets(const FullSong& song) {
  std::vector<PatchPreset> presets;
  presets.reserve(song.patches.size());
  int rank[kNoteValues] = {};
  for (const Patch& p : song.patches) {
    const std::uint8_t program = program_for_median(median_note(p.histogram, p.notes));
    const int bank = std::min(1 + rank[program]++, kMaxBank);
    presets.push_back(PatchPreset{static_cast<std::uint8_t>(bank), program});
  }
  return presets;
}

}  // namespace fmquill
