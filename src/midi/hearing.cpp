// How a song lets its patches be heard: the lengths of their notes and of
// the silences after them, tallied by ticks from the track's events.
#include "midi/hearing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "capture/result.h"

namespace fmquill {

namespace {

// The fewest whole ticks longer than seconds.
constexpr int ticks_past(double seconds) { return static_cast<int>(seconds * kTicksPerSecond) + 1; }
constexpr int kLongHeld = ticks_past(kEnvelopeSeconds[kEnvelopeTimes - 1]);
constexpr int kLongSilent = ticks_past(kReleaseSeconds[kReleaseTimes - 1]);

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
  std::vector<Tally> tally(song.patches.size());
  struct Voice {
    int patch = -1;
    std::int32_t on = -1;   // the sounding note's start
    std::int32_t off = -1;  // the last note's end, while the channel is silent
    int off_patch = -1;
  };
  Voice voices[kChannels];
  const auto silence = [&](int patch, std::int32_t ticks) {
    ++tally[static_cast<std::size_t>(patch)]
          .silences[std::min<std::size_t>(static_cast<std::size_t>(ticks), kLongSilent)];
  };
  const std::size_t events = std::min(song.events.size(), kHearingEvents);
  for (std::size_t n = 0; n < events; ++n) {
    const FullEv& e = song.events[n];
    if (e.channel >= kChannels) continue;  // the drums
    Voice& v = voices[e.channel];
    if (e.kind == FullEv::kProgram) {
      v.patch = e.arg;
    } else if (e.kind == FullEv::kNoteOn && v.patch >= 0) {
      if (v.off >= 0) silence(v.off_patch, e.tick - v.off);
      v.on = e.tick;
      v.off = -1;
    } else if (e.kind == FullEv::kNoteOff && v.on >= 0) {
      const auto length = static_cast<std::size_t>(e.tick - v.on);
      Tally& t = tally[static_cast<std::size_t>(v.patch)];
      t.ticks[std::min<std::size_t>(length, kLongHeld)] += length;
      v.on = -1;
      v.off = e.tick;
      v.off_patch = v.patch;
    }
  }
  if (events == song.events.size()) {
    for (const Voice& v : voices) {
      if (v.off >= 0) silence(v.off_patch, static_cast<std::int32_t>(song.ticks) - v.off);
    }
  }
  std::vector<Hearing> hearings(song.patches.size(), kHeardWhole);
  for (std::size_t p = 0; p < hearings.size(); ++p) {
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
