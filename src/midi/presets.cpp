/*
 * Gives each patch of a song a bank and a program, telling patches that share a program apart by
 * bank. Both ways start from the programs timbre_programs picks and keep a running count per
 * program, which patch_bank turns into the bank. With own_bank, patches are first spread over
 * distinct programs, so the count runs on the program finally given, not on the one first picked.
 */
#include "midi/presets.h"

#include <algorithm>
#include <numeric>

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

// With 8 and 9 skipped, n = 7 gives bank 7 and n = 8 gives bank 10. An n below 1 counts as 1.
int patch_bank(int n) { return kBanks.bank[std::clamp(n, 1, kBanks.count) - 1]; }

std::vector<PatchPreset> patch_presets(const FullSong& song, VoiceChip* analysis, bool own_bank,
                                       TimbreCache* cache) {
  if (!own_bank) return presets_for(timbre_programs(song, analysis, nullptr, cache));
  std::vector<ProgramOrder> orders;
  const std::vector<std::uint8_t> programs = timbre_programs(song, analysis, &orders, cache);
  std::vector<std::size_t> order(programs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so patches with equal note counts choose in patch order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return song.patches[a].notes > song.patches[b].notes;
  });
  std::vector<PatchPreset> presets(programs.size());
  bool taken[kFirstSoundEffect] = {};
  int rank[kNoteValues] = {};  // patches at each program so far
  for (const std::size_t i : order) {
    PatchPreset& p = presets[i];
    const ProgramOrder& nearest = orders[i];
    const auto free =
        std::find_if(nearest.begin(), nearest.end(), [&](std::uint8_t q) { return !taken[q]; });
    // The range test must come first: taken has no entry for a program from kFirstSoundEffect up.
    const bool own = programs[i] < kFirstSoundEffect && !taken[programs[i]];
    if (own || free != nearest.end()) {
      p.program = own ? programs[i] : *free;
      p.in_bank_zero = true;
      taken[p.program] = true;
    } else {
      p.program = programs[i];
    }
    p.bank = static_cast<std::uint8_t>(patch_bank(++rank[p.program]));
  }
  return presets;
}

}  // namespace fmquill
