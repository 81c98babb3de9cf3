// The choice: each sounding patch's timbre at its note against every
// program's on both reference banks, the patches that sound alike
// sharing one program.
#include "midi/timbre_choice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <numeric>

#include "chip/pitch.h"
#include "midi/gm_timbres.h"
#include "midi/timbre_cache.h"
#include "midi/timbre_distance.h"

namespace fmquill {

namespace {

// How many of the notes of histogram (count of them) lie nearest each
// reference note, an octave apart.
using Weights = std::array<double, kReferenceNoteCount>;
Weights reference_weights(const NoteHistogram& histogram, std::uint32_t count) {
  Weights weight{};
  for (int v = 0; v < kNoteValues; ++v) {
    if (histogram[static_cast<std::size_t>(v)] == 0) continue;
    const long i = std::lround((v - kReferenceNotes[0]) / static_cast<double>(kSemitones));
    weight[static_cast<std::size_t>(std::clamp(i, 0L, long{kReferenceNoteCount - 1}))] +=
        histogram[static_cast<std::size_t>(v)];
  }
  if (count == 0) weight[kReferenceNoteCount / 2] = 1;
  return weight;
}

// How far t lies from each program but the sound effects, over the
// reference notes by weight, the envelopes compared as far as heard; with
// only, from those it holds true alone (the others left at 0).
ProgramDistances weighed_distances(const Timbre& t, const Weights& weight, const Hearing& heard,
                                   ReferenceRoots& reference,
                                   const std::array<bool, kFirstSoundEffect>* only = nullptr) {
  std::array<TimbreRoots, kReferenceNoteCount> mine;
  for (int i = 0; i < kReferenceNoteCount; ++i) {
    if (weight[static_cast<std::size_t>(i)] > 0) {
      mine[static_cast<std::size_t>(i)] = timbre_roots(t, kReferenceNotes[i]);
    }
  }
  ProgramDistances distances{};
  for (int program = 0; program < kFirstSoundEffect; ++program) {
    if (only != nullptr && !(*only)[static_cast<std::size_t>(program)]) continue;
    double d = 0;
    for (int bank = 0; bank < kReferenceBanks; ++bank) {
      for (int i = 0; i < kReferenceNoteCount; ++i) {
        const double w = weight[static_cast<std::size_t>(i)];
        if (w == 0) continue;
        d += w * timbre_distance(t, mine[static_cast<std::size_t>(i)],
                                 kReferenceTimbres[bank][program][i],
                                 reference.at(bank, program, i), heard);
      }
    }
    distances[static_cast<std::size_t>(program)] = d;
  }
  return distances;
}

// weighed_distances over the notes of histogram, as a run's cache holds
// them where there is one.
ProgramDistances program_distances(const Timbre& t, const NoteHistogram& histogram,
                                   std::uint32_t count, const Hearing& heard,
                                   ReferenceRoots& reference, TimbreCache* cache) {
  const Weights weight = reference_weights(histogram, count);
  if (cache == nullptr) return weighed_distances(t, weight, heard, reference);
  if (const ProgramDistances* kept = cache->distances(t, weight, heard)) return *kept;
  const ProgramDistances d = weighed_distances(t, weight, heard, reference);
  cache->keep(t, weight, heard, d);
  return d;
}

// How much further a program may lie below its loudest than a patch
// does, in decibels, at a time the song still holds most of the patch's
// notes: a program 6 dB short is half as loud there, and one that comes
// up that late (a choir, a pad or a bowed string given to a struck patch)
// leaves every short note of it late and weak, however like it it sounds
// once risen. Measured on composed songs of the real songs' records: at
// 4 dB more harm is done than avoided, from 6 to 9 dB about as much is
// avoided.
constexpr double kLateDb = 6;

// The times that is compared at: from the third of kEnvelopeSeconds,
// 80 ms. Before it, many a sampled attack is still rising (a church
// organ's is 8 dB short at 30 ms) where a listener, and the fidelity
// meter's frames of 50 ms, hear the note as come.
constexpr std::size_t kFirstRiseTime = 2;

// How much nearer its loudest a program may stay than a patch, at a time
// the song still holds most of the patch's notes: a patch that has died
// away 30 dB further while the program holds on sounds a held note where
// the chip has fallen silent.
constexpr double kHoldsOnDb = 30;

// How much less a program may fall than a patch in the first 0.1 s after
// a key-up that silence follows, where most of the patch's key-ups are:
// the chip lets the patch fall there, and a program that rings on (a
// harp, tubular bells) fills the song's rests.
constexpr double kRingDb = 15;

// Whether program plays as the song plays patch t, on every reference
// bank at the reference note most of the patch's notes lie nearest: at
// each time from kFirstRiseTime on that most of the patch's sounding time
// is held past, no more than kLateDb further below its loudest than t
// nor kHoldsOnDb nearer it; and where most of its key-ups are followed by
// 0.1 s of silence, falling no more than kRingDb less than t in it.
bool fits_the_playing(const Timbre& t, const Hearing& heard, int program, int note_index) {
  for (int bank = 0; bank < kReferenceBanks; ++bank) {
    const Timbre& r = kReferenceTimbres[bank][program][note_index];
    for (std::size_t i = kFirstRiseTime; i < kEnvelopeTimes; ++i) {
      if (heard.held[i] < 0.5) continue;
      if (r.level_db[i] - t.level_db[i] > kLateDb) return false;
      if (t.level_db[i] - r.level_db[i] > kHoldsOnDb) return false;
    }
    if (heard.released[0] >= 0.5 && t.fall_db[0] - r.fall_db[0] > kRingDb) return false;
  }
  return true;
}

// Which programs but the sound effects fit how the song plays t
// (fits_the_playing), at the reference note of the most weight.
using Fits = std::array<bool, kFirstSoundEffect>;
int heaviest_note(const Weights& weight) {
  return static_cast<int>(std::max_element(weight.begin(), weight.end()) - weight.begin());
}

Fits programs_that_fit(const Timbre& t, const Weights& weight, const Hearing& heard) {
  const int note_index = heaviest_note(weight);
  Fits fits{};
  for (int p = 0; p < kFirstSoundEffect; ++p) {
    fits[static_cast<std::size_t>(p)] = fits_the_playing(t, heard, p, note_index);
  }
  return fits;
}

// The nearest of d's programs that fit, the first of equals; where none
// does, the median rule's program for the notes of histogram, as the
// plain file has it.
std::uint8_t nearest_of(const ProgramDistances& d, const Fits& fits, const NoteHistogram& histogram,
                        std::uint32_t count) {
  int best = -1;
  for (int p = 0; p < kFirstSoundEffect; ++p) {
    const auto i = static_cast<std::size_t>(p);
    if (fits[i] && (best < 0 || d[i] < d[static_cast<std::size_t>(best)])) best = p;
  }
  if (best < 0) return program_for_median(median_note(histogram, count));
  return static_cast<std::uint8_t>(best);
}

// The program nearest to t over the notes of histogram of those that fit
// how the song plays it, as a run's cache holds it where there is one:
// only the program is kept where the distances are not wanted.
std::uint8_t nearest_program(const Timbre& t, const NoteHistogram& histogram, std::uint32_t count,
                             const Hearing& heard, ReferenceRoots& reference, TimbreCache* cache) {
  const Weights weight = reference_weights(histogram, count);
  if (cache != nullptr) {
    if (const int kept = cache->nearest(t, weight, heard); kept >= 0) {
      return static_cast<std::uint8_t>(kept);
    }
  }
  // Only a program that fits can be the choice, so only those are
  // measured: the distances are most of the choice's work.
  const Fits fits = programs_that_fit(t, weight, heard);
  const std::uint8_t program =
      nearest_of(weighed_distances(t, weight, heard, reference, &fits), fits, histogram, count);
  if (cache != nullptr) cache->keep_nearest(t, weight, heard, program);
  return program;
}

// The programs but the sound effects, nearest to d's first; with fits,
// those that fit first.
ProgramOrder programs_by_distance(const ProgramDistances& d, const Fits* fits = nullptr) {
  ProgramOrder order;
  std::iota(order.begin(), order.end(), std::uint8_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::uint8_t a, std::uint8_t b) {
    if (fits != nullptr && (*fits)[a] != (*fits)[b]) return (*fits)[a];
    return d[a] < d[b];
  });
  return order;
}

}  // namespace

std::uint8_t program_by_timbre(const Timbre& t, const NoteHistogram& histogram, std::uint32_t count,
                               const Hearing& heard) {
  ReferenceRoots reference;
  return nearest_program(t, histogram, count, heard, reference, nullptr);
}

int timbre_note(const Patch& p) {
  return std::min(median_note(p.histogram, p.notes), kHighestPlayerNote);
}

std::vector<std::uint8_t> timbre_programs(const FullSong& song, VoiceChip* analysis,
                                          std::vector<ProgramOrder>* orders, TimbreCache* cache) {
  const std::size_t n = song.patches.size();
  std::vector<std::uint8_t> programs(n);
  if (orders != nullptr) orders->assign(n, ProgramOrder{});
  std::vector<bool> sounds(n);
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Patch& p = song.patches[i];
    sounds[i] = patch_sounds(p.regs);
    any = any || sounds[i];
    if (!sounds[i]) programs[i] = program_for_median(median_note(p.histogram, p.notes));
    if (!sounds[i] && orders != nullptr) {  // by number, nearest first
      std::array<double, kFirstSoundEffect> d{};
      for (int q = 0; q < kFirstSoundEffect; ++q)
        d[static_cast<std::size_t>(q)] = std::abs(q - programs[i]);
      (*orders)[i] = programs_by_distance(d);
    }
  }
  // Nothing to render or hear: the emulator is never built.
  if (!any) return programs;

  PatchAnalysis measure(analysis, cache);
  const std::vector<Hearing> hearings = patch_hearings(song);
  std::vector<Timbre> timbres(n);
  std::vector<int> notes(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!sounds[i]) continue;
    notes[i] = timbre_note(song.patches[i]);
    timbres[i] = measure.timbre(song.patches[i].regs, notes[i], key_up_seconds(hearings[i]));
  }
  // The patch of the most notes first; each later one that sounds like an
  // earlier one takes its program.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return song.patches[a].notes > song.patches[b].notes;
  });
  // Two patches sound alike nearer than this: one step of a modulator's
  // level (0.75 dB) moves every patch of RI051 and 03B but one by less
  // (that one by 0.10), while the two nearest different patches of those
  // songs are 0.126 apart.
  constexpr double kAlike = 0.03;
  ReferenceRoots own_reference;
  ReferenceRoots& reference = cache != nullptr ? cache->reference() : own_reference;
  for (std::size_t at = 0; at < n; ++at) {
    const std::size_t i = order[at];
    if (!sounds[i]) continue;
    const Patch& p = song.patches[i];
    bool shared = false;
    for (std::size_t before = 0; before < at && !shared; ++before) {
      const std::size_t j = order[before];
      if (sounds[j] && patch_distance(timbres[i], timbres[j], notes[i]) < kAlike) {
        programs[i] = programs[j];
        shared = true;
      }
    }
    if (orders == nullptr) {
      if (!shared) {
        programs[i] =
            nearest_program(timbres[i], p.histogram, p.notes, hearings[i], reference, cache);
      }
      continue;
    }
    // Every program's distance, for the order.
    const ProgramDistances d =
        program_distances(timbres[i], p.histogram, p.notes, hearings[i], reference, cache);
    const Fits fits =
        programs_that_fit(timbres[i], reference_weights(p.histogram, p.notes), hearings[i]);
    if (!shared) programs[i] = nearest_of(d, fits, p.histogram, p.notes);
    (*orders)[i] = programs_by_distance(d, &fits);
  }
  return programs;
}

}  // namespace fmquill
