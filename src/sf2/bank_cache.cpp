/*
 * Each lookup builds a key from a rendering's inputs. On a miss the sound is rendered, its peak
 * measured and the result stored behind a shared pointer. Both maps share one byte count and are
 * emptied together, while samples already handed out live on through their pointers.
 */
#include "sf2/bank_cache.h"

#include <cstdlib>
#include <utility>

#include "sf2/render.h"

namespace fmquill {

namespace {

std::size_t bytes_of(const Sample& s) { return s.pcm.size() * sizeof s.pcm[0]; }

}  // namespace

void BankCache::make_room(std::size_t bytes) {
  // A sample larger than budget_ is still kept, alone, and the next one to be kept then clears it.
  if (bytes_ + bytes <= budget_) return;
  patches_.clear();
  drums_.clear();
  bytes_ = 0;
}

KeptSample BankCache::keep(Sample s) {
  const std::size_t bytes = bytes_of(s);
  make_room(bytes);
  bytes_ += bytes;
  // Measured before the move below empties s.
  const int peak = sample_peak(s);
  return KeptSample{std::make_shared<const Sample>(std::move(s)), peak};
}

KeptSample BankCache::patch(const PatchRegs& p, int root, double max_settle, double held) {
  const PatchKey key{p, root, max_settle, decay_in_sample(p, root, max_settle, held)};
  if (const auto it = patches_.find(key); it != patches_.end()) return it->second;
  const KeptSample kept = keep(render_patch(p, root, max_settle, held));
  patches_.emplace(key, kept);
  return kept;
}

KeptSample BankCache::drum(const DrumSound& v, double max_settle, int max_samples, int key_samples,
                           std::uint64_t drawn) {
  const DrumKey key{v.chip, v.drum, v.flash, max_settle, max_samples, key_samples, drawn};
  if (const auto it = drums_.find(key); it != drums_.end()) {
    // The size equals the samples rendered, since render_drum, unlike render_patch, trims none
    // afterwards.
    for (std::size_t i = 0; i < it->second.sample->pcm.size(); ++i) std::rand();
    return it->second;
  }
  const KeptSample kept = keep(render_drum(v, max_settle, max_samples, key_samples));
  drums_.emplace(key, kept);
  return kept;
}

}  // namespace fmquill
