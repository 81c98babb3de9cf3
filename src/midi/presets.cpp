#include "midi/presets.h"

#include <algorithm>

#include "midi/gm.h"
#include "midi/timbre_choice.h"

namespace fmquill {

namespace {

constexpr int kSkippedBanks[] = {8, 9, 16, 64, 120, 126, 127};

// The banks patch_bank hands out, in order.
struct Banks {
  int count = 0;
  std::uint8_t bank[128] = {};
  constexpr Banks() {
    for (int b = 1; b < 128; ++b) {
      bool skipped = false;
      for (const int s : kSkippedBanks) skipped = skipped || s == b;
      if (!skipped) bank[count++] = static_cast<std::uint8_t>(b);
    }
  }
};
constexpr Banks kBanks;

// Each program's patches told apart by their banks.
std::vector<PatchPreset> presets_for(const std::vector<std::uint8_t>& programs) {
  std::vector<PatchPreset> presets;
  presets.reserve(programs.size());
  int rank[kNoteValues] = {};
  for (const std::uint8_t program : programs) {
    const int bank = patch_bank(++rank[program]);
    presets.push_back(PatchPreset{static_cast<std::uint8_t>(bank), program});
  }
  return presets;
}

}  // namespace

int patch_bank(int n) { return kBanks.bank[std::clamp(n, 1, kBanks.count) - 1]; }

std::vector<PatchPreset> patch_presets(const FullSong& song, VoiceChip* analysis) {
  return presets_for(timbre_programs(song, analysis));
}

}  // namespace fmquill
