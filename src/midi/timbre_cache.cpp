// The run's cache of what the choice of programs works out, and the
// analysis of one conversion's patches over it.
#include "midi/timbre_cache.h"

#include <algorithm>
#include <cstring>

namespace fmquill {

// Works out each reference root on first request, keeps spectra and distances in maps under one
// byte budget, and builds a patch's timbre from kept or freshly rendered spectra. A lookup gives a
// pointer into a map, or null on a miss, and the caller then works the value out and hands it to
// keep. PatchAnalysis counts samples as it goes, so its calls must come in the conversion's patch
// order.
const TimbreRoots& ReferenceRoots::at(int bank, int program, int note_index) {
  std::vector<std::optional<Worked>>& r = roots_[static_cast<std::size_t>(note_index)];
  // Sized once per note and never again, so references handed out earlier stay valid.
  if (r.empty()) r.resize(kReferenceBanks * kPrograms);
  std::optional<Worked>& e = r[static_cast<std::size_t>(bank * kPrograms + program)];
  if (!e) e.emplace(kReferenceTimbres[bank][program][note_index], kReferenceNotes[note_index]);
  return e->roots;
}

// Drops all three maps at once, so a pointer from an earlier lookup must not outlive the next
// keep. The reference roots are neither counted nor dropped. An entry larger than the whole budget
// is still stored, after the clearing.
void TimbreCache::make_room(std::size_t bytes) {
  if (bytes_ + bytes <= budget_) return;
  spectra_.clear();
  distances_.clear();
  nearest_.clear();
  bytes_ = 0;
}

const PatchSpectra* TimbreCache::spectra(const SpectraKey& key) const {
  const auto it = spectra_.find(key);
  return it == spectra_.end() ? nullptr : &it->second;
}

void TimbreCache::keep(const SpectraKey& key, const PatchSpectra& s) {
  const std::size_t bytes = sizeof key + sizeof s;
  make_room(bytes);
  bytes_ += bytes;
  spectra_.emplace(key, s);
}

std::string TimbreCache::distance_key(const Timbre& t,
                                      const std::array<double, kReferenceNoteCount>& weight,
                                      const Hearing& heard) {
  // Their bytes: the same bytes are the same values, so that what is
  // found is what would be worked out.
  std::string key(sizeof t + sizeof weight + sizeof heard, '\0');
  // Each part has a fixed size, so laid end to end they need no separators.
  std::memcpy(&key[0], &t, sizeof t);
  std::memcpy(&key[sizeof t], weight.data(), sizeof weight);
  std::memcpy(&key[sizeof t + sizeof weight], &heard, sizeof heard);
  return key;
}

const ProgramDistances* TimbreCache::distances(
    const Timbre& t, const std::array<double, kReferenceNoteCount>& weight,
    const Hearing& heard) const {
  const auto it = distances_.find(distance_key(t, weight, heard));
  return it == distances_.end() ? nullptr : &it->second;
}

void TimbreCache::keep(const Timbre& t, const std::array<double, kReferenceNoteCount>& weight,
                       const Hearing& heard, const ProgramDistances& d) {
  std::string key = distance_key(t, weight, heard);
  const std::size_t bytes = key.size() + sizeof d;
  make_room(bytes);
  bytes_ += bytes;
  distances_.emplace(std::move(key), d);
}

int TimbreCache::nearest(const Timbre& t, const std::array<double, kReferenceNoteCount>& weight,
                         const Hearing& heard) const {
  const std::string key = distance_key(t, weight, heard);
  if (const auto it = nearest_.find(key); it != nearest_.end()) return it->second;
  const auto all = distances_.find(key);
  if (all == distances_.end()) return -1;
  return static_cast<int>(std::min_element(all->second.begin(), all->second.end()) -
                          all->second.begin());
}

void TimbreCache::keep_nearest(const Timbre& t,
                               const std::array<double, kReferenceNoteCount>& weight,
                               const Hearing& heard, int program) {
  std::string key = distance_key(t, weight, heard);
  const std::size_t bytes = key.size() + sizeof program;
  make_room(bytes);
  bytes_ += bytes;
  nearest_.emplace(std::move(key), program);
}

// Built at the first render only, so a conversion whose spectra are all kept makes no chip of its
// own.
VoiceChip& PatchAnalysis::chip() {
  if (chip_ == nullptr) chip_ = &own_.emplace(kAnalysisRate);
  return *chip_;
}

Timbre PatchAnalysis::timbre(const PatchRegs& p, int note, double key_up) {
  if (cache_ == nullptr) return patch_timbre(p, note, chip(), key_up);
  Timbre t;
  // Worked out on every call, since key_up is no part of the spectra's key.
  patch_envelope(p, note, key_up, t);
  const int takes =
      (p[patch_byte::kChar + kModulator] | p[patch_byte::kChar + kCarrier]) & (kAm | kVibrato);
  const int rate = chip_ != nullptr ? chip_->rate() : kAnalysisRate;
  // Without tremolo or vibrato the position is set to 0, so the patch is found wherever it comes
  // in a song. measured_ must be read here, before this patch's own samples are added.
  const TimbreCache::SpectraKey key{p, note, rate, takes != 0, takes != 0 ? measured_ : 0};
  const auto samples = static_cast<std::uint64_t>(render_samples(note, rate));
  measured_ += samples;
  PatchSpectra s;
  if (const PatchSpectra* kept = cache_->spectra(key)) {
    s = *kept;
  } else {
    VoiceChip& c = chip();
    // The oscillator where the patches kept had left it.
    std::vector<std::int16_t> scratch;
    // With 30000 samples measured before this patch and none rendered, this renders seven blocks
    // of 4096 and one of 1328, all thrown away. Other patches skip it and leave the chip behind,
    // for a later one to catch up.
    for (std::uint64_t behind = measured_ - samples - rendered_; key.lfo && behind > 0;) {
      const int n = static_cast<int>(std::min<std::uint64_t>(behind, 4096));
      scratch.clear();
      c.render(scratch, n);
      rendered_ += static_cast<std::uint64_t>(n);
      behind -= static_cast<std::uint64_t>(n);
    }
    s = patch_spectra(p, note, c);
    rendered_ += samples;
    cache_->keep(key, s);
  }
  t.onset = s.onset;
  t.body = s.body;
  return t;
}

}  // namespace fmquill
