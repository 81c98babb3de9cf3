// The samples a run's banks render, kept for every later song that asks
// the bank's chip for the very same sound: the songs of a folder or an
// archive that share their patches render each of them once.
#ifndef FMQUILL_SF2_BANK_CACHE_H
#define FMQUILL_SF2_BANK_CACHE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "capture/key_events.h"
#include "chip/registers.h"
#include "sf2/soundfont.h"

namespace fmquill {

// Keyed by everything the chip is given for a sample (the patch's
// registers or the drum's register file, the note, how long it may
// settle and sound), so that a bank made with the cache is byte for byte
// the one made without it. The emulator draws its snare's, cymbal's and
// hi-hat's noise from rand(), one draw a sample in rhythm mode: a drum's
// key holds how many draws the conversion made before it too, and a drum
// taken from the cache draws as many as its rendering did, so that the
// drums rendered after it hear the noise they would have heard.
// A sample as the cache hands it on: shared, not copied, with its loudest
// value (sample_peak), which every bank holding it asks for its gain.
struct KeptSample {
  std::shared_ptr<const Sample> sample;
  int peak = 0;
};

class BankCache {
 public:
  // Once the samples kept pass budget bytes, the cache starts afresh.
  explicit BankCache(std::size_t budget = kDefaultBudget) : budget_(budget) {}

  // render_patch(p, root, max_settle, held).
  KeptSample patch(const PatchRegs& p, int root, double max_settle, double held);

  // render_drum(v, max_settle, max_samples, key_samples), drawn being the
  // rand() draws the conversion made since its seed.
  KeptSample drum(const DrumSound& v, double max_settle, int max_samples, int key_samples,
                  std::uint64_t drawn);

  static constexpr std::size_t kDefaultBudget = std::size_t{32} << 20;

 private:
  // held only as far as the sample depends on it (decay_in_sample).
  using PatchKey = std::tuple<PatchRegs, int, double, bool>;
  using DrumKey =
      std::tuple<std::array<std::uint8_t, 256>, Drum, bool, double, int, int, std::uint64_t>;
  // Starts afresh where bytes more would pass the budget.
  void make_room(std::size_t bytes);
  // s kept, its bytes counted against the budget.
  KeptSample keep(Sample s);

  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::map<PatchKey, KeptSample> patches_;
  std::map<DrumKey, KeptSample> drums_;
};

}  // namespace fmquill

#endif  // FMQUILL_SF2_BANK_CACHE_H
