// What the choice of programs works out for a patch, kept for every
// later song of a run that asks for the very same: the songs of a folder,
// an archive or the page's queue that share their patches render and
// weigh each of them once, and every file is byte for byte the song's
// converted alone.
#ifndef FMQUILL_MIDI_TIMBRE_CACHE_H
#define FMQUILL_MIDI_TIMBRE_CACHE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "chip/registers.h"
#include "chip/voice.h"
#include "midi/gm_timbres.h"
#include "midi/hearing.h"
#include "midi/timbre.h"
#include "midi/timbre_choice.h"
#include "midi/timbre_distance.h"

namespace fmquill {

// The reference timbres' roots, each worked out the first time a patch
// is held against it: a conversion compares each patch with every
// program of both banks but the sound effects, at the few notes its
// patches play.
class ReferenceRoots {
 public:
  const TimbreRoots& at(int bank, int program, int note_index);

 private:
  // Roots made in place from timbre_roots' result, not copied there.
  struct Worked {
    Worked(const Timbre& t, int note) : roots(timbre_roots(t, note)) {}
    TimbreRoots roots;
  };
  // Unknown until worked out: none of a note's hundreds of roots is made
  // (zeroed) before it is asked for.
  std::array<std::vector<std::optional<Worked>>, kReferenceNoteCount> roots_;
};

// How far a timbre lies from each program but the sound effects.
using ProgramDistances = std::array<double, kFirstSoundEffect>;

// A run's spectra of its patches, their distances to the programs and the
// reference roots. A spectrum is keyed by all the analysis chip is given
// for it (the patch's registers and the note) and, for a patch whose
// operators take the chip's tremolo or vibrato, by the one thing a render
// carries over from the ones before it: the point the chip's low
// frequency oscillator has reached, the samples rendered before it in
// the conversion (see PatchAnalysis). The distances are keyed by all they
// are worked out from: the timbre, the weight of each reference note and
// how much of the envelope is heard.
class TimbreCache {
 public:
  // Once what is kept passes budget bytes, the cache starts afresh.
  explicit TimbreCache(std::size_t budget = kDefaultBudget) : budget_(budget) {}

  static constexpr std::size_t kDefaultBudget = std::size_t{4} << 20;

  // The spectra kept for key, or none.
  struct SpectraKey {
    PatchRegs regs;
    int note;
    int rate;                // the chip's
    bool lfo;                // the patch takes tremolo or vibrato: rendered counts
    std::uint64_t rendered;  // samples the conversion's chip rendered before it
    bool operator<(const SpectraKey& o) const {
      return std::tie(regs, note, rate, lfo, rendered) <
             std::tie(o.regs, o.note, o.rate, o.lfo, o.rendered);
    }
  };
  const PatchSpectra* spectra(const SpectraKey& key) const;
  void keep(const SpectraKey& key, const PatchSpectra& s);

  // The distances kept for timbre t over these weights, as heard, or none.
  const ProgramDistances* distances(const Timbre& t,
                                    const std::array<double, kReferenceNoteCount>& weight,
                                    const Hearing& heard) const;
  void keep(const Timbre& t, const std::array<double, kReferenceNoteCount>& weight,
            const Hearing& heard, const ProgramDistances& d);

  // The nearest program kept for the same, or -1.
  int nearest(const Timbre& t, const std::array<double, kReferenceNoteCount>& weight,
              const Hearing& heard) const;
  void keep_nearest(const Timbre& t, const std::array<double, kReferenceNoteCount>& weight,
                    const Hearing& heard, int program);

  ReferenceRoots& reference() { return reference_; }

 private:
  static std::string distance_key(const Timbre& t,
                                  const std::array<double, kReferenceNoteCount>& weight,
                                  const Hearing& heard);
  // Starts afresh where bytes more would pass the budget.
  void make_room(std::size_t bytes);

  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::map<SpectraKey, PatchSpectra> spectra_;
  std::map<std::string, ProgramDistances> distances_;
  std::map<std::string, int> nearest_;
  ReferenceRoots reference_;
};

// The timbres of one conversion's patches, in the order it measures them,
// rendered on its analysis chip (or one of its own, made at the first
// render) unless cache holds their spectra. A render leaves nothing on
// the chip for the next one but its low frequency oscillator: the next key
// press starts both operators, their phases, envelopes and feedback
// afresh, and the oscillator's depths are the patch's own. The
// oscillator runs on by every sample rendered, so a patch that takes
// tremolo or vibrato is rendered where the chip would stand had every
// patch before it been rendered: the chip is brought there first. With a
// cache, the chip must be one nothing has rendered on yet.
class PatchAnalysis {
 public:
  PatchAnalysis(VoiceChip* chip, TimbreCache* cache) : chip_(chip), cache_(cache) {}

  // patch_timbre(p, note, chip, key_up) for the next patch measured.
  Timbre timbre(const PatchRegs& p, int note, double key_up);

 private:
  VoiceChip& chip();

  VoiceChip* chip_;
  TimbreCache* cache_;
  std::optional<VoiceChip> own_;
  std::uint64_t measured_ = 0;  // samples the conversion has rendered, kept ones included
  std::uint64_t rendered_ = 0;  // samples the chip has rendered
};

}  // namespace fmquill

#endif  // FMQUILL_MIDI_TIMBRE_CACHE_H
