// How a song lets its patches be heard: the lengths of their notes and of
// the silences after them, tallied by ticks from the track's events.
#include "midi/hearing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "capture/result.h"

namespace fmquill {

namespace {

// The fewest whole ticks longer than seconds.
constexpr int ticks_past(double seconds) { return static_cast<int>(seconds * kTicksPerSecond) + 1; }
constexpr int kLongHeld = ticks_past(kEnvelopeSeconds[kEnvelopeTimes - 1]);
constexpr int kLongSilent = ticks_past(kReleaseSeconds[kReleaseTimes - 1]);

// A note held no longer than this is a pluck (kEnvelopeSeconds[1], 30
// ms: the time a patch's later levels start to tell, which the notes of
// a song of plucks never reach); kPluck: the fewest ticks of a note that
// is none.
constexpr double kPluckSeconds = kEnvelopeSeconds[1];
constexpr int kPluck = ticks_past(kPluckSeconds);

// How a song holds its notes shows in its first minutes: the events
// looked at, so that a long song costs no more.
constexpr std::size_t kHearingEvents = 1 << 16;

// A patch's notes by length in ticks, the ticks they sound, and the
// silences after them, by length in ticks; each longer than the longest
// time of interest counted with it.
struct Tally {
  std::array<std::uint64_t, kLongHeld + 1> ticks{};
  std::array<std::uint32_t, kLongSilent + 1> silences{};
};

// Into share[i], the share of all counts (counts[n]: how many were n
// ticks long) that are longer than seconds[i]; left as it is where there
// are none.
template <typename Count, std::size_t kCounts, std::size_t kTimes>
void share_past(const std::array<Count, kCounts>& counts, const double (&seconds)[kTimes],
                std::array<double, kTimes>& share) {
  std::uint64_t all = 0;
  for (const Count n : counts) all += n;
  if (all == 0) return;
  for (std::size_t i = 0; i < kTimes; ++i) {
    std::uint64_t longer = 0;
    for (std::size_t at = ticks_past(seconds[i]); at < kCounts; ++at) longer += counts[at];
    share[i] = static_cast<double>(longer) / static_cast<double>(all);
  }
}

}  // namespace

std::vector<Hearing> patch_hearings(const FullSong& song) {
  const std::size_t patches = song.patches.size();
  std::vector<Tally> tally(patches);
  // Each patch's notes as sounded, whichever channel played them, in the
  // order they begin; a note still sounding where the events looked at
  // end, to the end of time. ups: the indices of its notes in the order
  // they end, which the events give as they give the starts.
  constexpr std::int32_t kNever = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kStruckOver = -1;
  struct Note {
    std::int32_t on, off;
  };
  std::vector<std::vector<Note>> notes(patches);
  std::vector<std::vector<std::uint32_t>> ups(patches);
  struct Voice {
    int patch = -1;
    int sounding = -1;       // the patch of the sounding note, or -1
    std::uint32_t note = 0;  // its index among that patch's notes
  };
  Voice voices[kChannels];
  const std::size_t events = std::min(song.events.size(), kHearingEvents);
  for (std::size_t n = 0; n < events; ++n) {
    const FullEv& e = song.events[n];
    if (e.channel >= kChannels) continue;  // the drums
    Voice& v = voices[e.channel];
    if (e.kind == FullEv::kProgram) {
      v.patch = e.arg;
    } else if (e.kind == FullEv::kNoteOn && v.patch >= 0) {
      // A note struck again with no end between is the new note alone.
      if (v.sounding >= 0) notes[static_cast<std::size_t>(v.sounding)][v.note].off = kStruckOver;
      std::vector<Note>& played = notes[static_cast<std::size_t>(v.patch)];
      v.sounding = v.patch;
      v.note = static_cast<std::uint32_t>(played.size());
      played.push_back({e.tick, kNever});
    } else if (e.kind == FullEv::kNoteOff && v.sounding >= 0) {
      const auto p = static_cast<std::size_t>(v.sounding);
      Note& played = notes[p][v.note];
      played.off = e.tick;
      const auto length = static_cast<std::size_t>(played.off - played.on);
      tally[p].ticks[std::min<std::size_t>(length, kLongHeld)] += length;
      ups[p].push_back(v.note);
      v.sounding = -1;
    }
  }
  // The silence after a key-up lasts until a note of the same patch next
  // sounds, on any channel, or none if one is sounding then: the song
  // lets a patch's release be heard where none of its notes follow, and a
  // file that moves the notes to other channels (as one merged into a
  // single track gives them back) is heard the same. A pluck, a note let
  // go within kPluckSeconds, does not end it: such a note's sound is its
  // release, which rings on with the one before it (a song that turns a
  // line of plucks over several channels lets each ring under the next)
  // rather than taking its place. The song's end closes the last silences
  // where every event was looked at; otherwise they are left out.
  const bool whole = events == song.events.size();
  std::vector<std::int32_t> latest, ends;
  for (std::size_t p = 0; p < patches; ++p) {
    const std::vector<Note>& played = notes[p];
    // latest[i]: the last end of the notes up to played[i]; ends: the
    // starts of the notes that end a silence, in order.
    latest.resize(played.size());
    ends.clear();
    std::int32_t last = -1;
    for (std::size_t i = 0; i < played.size(); ++i) {
      latest[i] = last = std::max(last, played[i].off);
      if (played[i].off != kStruckOver && played[i].off - played[i].on >= kPluck) {
        ends.push_back(played[i].on);
      }
    }
    // The key-ups in the order they come, so that the first note begun
    // after each, and the first that ends its silence, only move on.
    std::size_t begun = 0, next = 0;
    for (const std::uint32_t u : ups[p]) {
      const std::int32_t off = played[u].off;
      while (begun < played.size() && played[begun].on <= off) ++begun;
      while (next < ends.size() && ends[next] < off) ++next;
      std::int32_t silent = 0;  // where another of its notes sounds on
      if (latest[begun - 1] > off) {
      } else if (next < ends.size()) {
        silent = ends[next] - off;
      } else if (whole) {
        silent = std::max(0, static_cast<std::int32_t>(song.ticks) - off);
      } else {
        continue;
      }
      ++tally[p].silences[std::min<std::size_t>(static_cast<std::size_t>(silent), kLongSilent)];
    }
  }
  std::vector<Hearing> hearings(patches, kHeardWhole);
  for (std::size_t p = 0; p < patches; ++p) {
    const Tally& t = tally[p];
    // The share of the time the notes sound that is in notes held past
    // each time; the share of the key-ups followed by a silence past
    // each time.
    share_past(t.ticks, kEnvelopeSeconds, hearings[p].held);
    share_past(t.silences, kReleaseSeconds, hearings[p].released);
  }
  return hearings;
}

double key_up_seconds(const Hearing& heard) {
  for (int i = 0; i < kEnvelopeTimes; ++i) {
    if (heard.held[static_cast<std::size_t>(i)] < 0.5) return kEnvelopeSeconds[i];
  }
  return kKeyUpSeconds;
}

}  // namespace fmquill
