// The bank's sample budget: which patches get samples, how many zones
// each, and how long their samples may settle, so that a song of any
// number of patches makes a bank of bounded size.
#ifndef FMQUILL_SF2_BUDGET_H
#define FMQUILL_SF2_BUDGET_H

#include <cstddef>
#include <vector>

#include "midi/presets.h"
#include "midi/song.h"

namespace fmquill {

// Every note of a patch is at most this far from a rendered pitch, unless
// the budget widens the zones.
constexpr int kZoneHalfWidth = 3;
// The samples of a bank, at most: 32 MiB. Each costs at least its
// shortest settling and a loop. No song reaches it at the widest zones
// (a song loads at most 256 instruments), so a conversion may be given a
// smaller one (ConvertOptions), as the tests do to show what a song no
// bank can hold gives.
constexpr long kSampleBudget = 1L << 24;

// One patch to render: the lowest and highest note it plays.
struct PatchRange {
  std::size_t patch;  // index in FullSong::patches
  int lo, hi;
};

struct ZonePlan {
  bool fits = false;               // false: even the shortest samples pass the budget
  std::vector<PatchRange> owners;  // in patch order
  int half_width = kZoneHalfWidth;
  double max_settle = 0;  // seconds a sample may settle before its loop
};

// Zones of half_width around roots lo + half_width, lo + 3 half_width, ...
// until one reaches hi: how many a range of notes gets.
long zones_for(int lo, int hi, int half_width);

// The kit's share of the sample budget for a song of sounds drum sounds:
// a second of samples for each, and kMinKitSeconds at least where there
// are any, so that a few drums can ring for as long as the chip lets
// them (kMaxDrumSamples each at most).
constexpr int kMinKitSeconds = 16;
long kit_budget(std::size_t sounds);

// Shortens the longest of lengths, the samples each drum sound wants,
// until they add up to kit_budget(lengths.size()) at most.
void fit_kit(std::vector<int>& lengths);

// Only patches that own a preset are ever played from the bank; a patch
// whose bank and program an earlier one took plays that one's. A song of
// very many patches widens its zones (doubling the half width while it
// is below 64, so to 96 at most), then shortens their samples, to stay
// within sample_budget, what the kit leaves of it (kit_budget).
ZonePlan plan_zones(const FullSong& song, const std::vector<PatchPreset>& presets,
                    long sample_budget = kSampleBudget);

}  // namespace fmquill

#endif  // FMQUILL_SF2_BUDGET_H
