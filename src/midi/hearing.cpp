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
  // Each patch's notes as sounded, whichever channel played them; a note
  // still sounding where the events looked at end, to the end of time.
  constexpr std::int32_t kNever = std::numeric_limits<std::int32_t>::max();
  struct Note {
    std::int32_t on, off;
  };
  std::vector<std::vector<Note>> notes(patches);
  struct Voice {
    int patch = -1;
    std::int32_t on = -1;  // the sounding note's start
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
      v.on = e.tick;
    } else if (e.kind == FullEv::kNoteOff && v.on >= 0) {
      const auto length = static_cast<std::size_t>(e.tick - v.on);
      tally[static_cast<std::size_t>(v.patch)].ticks[std::min<std::size_t>(length, kLongHeld)] +=
          length;
      notes[static_cast<std::size_t>(v.patch)].push_back({v.on, e.tick});
      v.on = -1;
    }
  }
  for (const Voice& v : voices) {
    if (v.on >= 0) notes[static_cast<std::size_t>(v.patch)].push_back({v.on, kNever});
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
  for (std::size_t p = 0; p < patches; ++p) {
    std::vector<Note>& played = notes[p];
    std::sort(played.begin(), played.end(),
              [](const Note& a, const Note& b) { return a.on < b.on; });
    // latest[i]: the last end of the notes up to played[i].
    std::vector<std::int32_t> latest(played.size());
    std::int32_t last = -1;
    for (std::size_t i = 0; i < played.size(); ++i)
      latest[i] = last = std::max(last, played[i].off);
    // The starts of the notes that end a silence, in order.
    std::vector<std::int32_t> ends;
    for (const Note& n : played) {
      if (n.off - n.on >= kPluck) ends.push_back(n.on);
    }
    for (const Note& up : played) {
      if (up.off == kNever) continue;
      const auto begun = std::upper_bound(played.begin(), played.end(), up.off,
                                          [](std::int32_t t, const Note& n) { return t < n.on; });
      const auto next = std::lower_bound(ends.begin(), ends.end(), up.off);
      std::int32_t silent = 0;  // where another of its notes sounds on
      if (begun != played.begin() &&
          latest[static_cast<std::size_t>(begun - played.begin()) - 1] > up.off) {
      } else if (next != ends.end()) {
        silent = *next - up.off;
      } else if (whole) {
        silent = std::max(0, static_cast<std::int32_t>(song.ticks) - up.off);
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
