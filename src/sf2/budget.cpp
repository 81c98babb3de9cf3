/*
 * Splits a bank's samples between the drum kit and the melodic patches. The kit's share depends
 * only on its number of sounds, and fit_kit caps the drum lengths to that same share. plan_zones
 * spends the rest: it finds the patch that owns each preset and the notes it plays, widens the
 * zones until the shortest samples fit, then turns the surplus into settling time.
 */
#include "sf2/budget.h"

#include <algorithm>

#include "chip/registers.h"
#include "sf2/render.h"

namespace fmquill {

namespace {

constexpr int kMaxHalfWidth = 64;
constexpr long kLeastSampleCost = static_cast<long>(kMinSettle * kSampleRate) + kMaxLoopSamples;

}  // namespace

// Notes 60 to 72 at half width 3 give 1 + 12 / 6 = 3 zones, with roots 63, 69 and 75.
long zones_for(int lo, int hi, int half_width) { return 1 + (hi - lo) / (2 * half_width); }

long kit_budget(std::size_t sounds) {
  if (sounds == 0) return 0;
  return std::max(static_cast<long>(sounds), long{kMinKitSeconds}) * kSampleRate;
}

void fit_kit(std::vector<int>& lengths) {
  const long budget = kit_budget(lengths.size());
  long total = 0;
  for (const int n : lengths) total += n;
  if (total <= budget) return;
  // The longest cap that fits: every length above it comes down to it.
  std::vector<int> sorted = lengths;
  std::sort(sorted.begin(), sorted.end());
  long below = 0;  // the lengths under the cap, whole
  long cap = 0;
  // With lengths 2, 5, 9 and a budget of 12 the caps tried are 12 / 3 = 4, 10 / 2 = 5 and 5 / 1 =
  // 5. The last is below 9, so the result is 2, 5, 5.
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const long left = static_cast<long>(sorted.size() - i);
    cap = (budget - below) / left;
    if (cap < sorted[i]) break;
    below += sorted[i];
  }
  for (int& n : lengths) n = static_cast<int>(std::min<long>(n, cap));
}

ZonePlan plan_zones(const FullSong& song, const std::vector<PatchPreset>& presets,
                    long sample_budget) {
  ZonePlan plan;
  std::vector<bool> taken(kNoteValues * kNoteValues, false);  // by bank and program
  for (std::size_t i = 0; i < song.patches.size(); ++i) {
    const std::size_t key = presets[i].bank * std::size_t{kNoteValues} + presets[i].program;
    if (taken[key]) continue;
    taken[key] = true;
    const NoteHistogram& h = song.patches[i].histogram;
    int lo = kNoteValues - 1, hi = 0;
    for (int n = 0; n < kNoteValues; ++n) {
      if (h[n] != 0) {
        lo = std::min(lo, n);
        hi = std::max(hi, n);
      }
    }
    // A patch with no notes has lo above hi here and becomes a range of one note, which still
    // costs a zone.
    plan.owners.push_back(PatchRange{i, lo, std::max(lo, hi)});
  }

  const auto zone_count = [&] {
    long zones = 0;
    for (const PatchRange& r : plan.owners) zones += zones_for(r.lo, r.hi, plan.half_width);
    return zones;
  };
  // The kit's samples first.
  const long budget = sample_budget - kit_budget(song.drum_sounds.size());
  while (zone_count() * kLeastSampleCost > budget && plan.half_width < kMaxHalfWidth) {
    plan.half_width *= 2;
  }
  // At least 1, so that a song without patches does not divide by zero below.
  const long zones = std::max(1L, zone_count());
  if (zones * kLeastSampleCost > budget) return plan;
  plan.fits = true;
  plan.max_settle =
      std::min(kMaxSettle, static_cast<double>(budget / zones - kMaxLoopSamples) / kSampleRate);
  return plan;
}

}  // namespace fmquill
