#include "midi/tracks.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "midi/gm_names.h"

namespace fmquill {

namespace {

constexpr int kMidiChannels = 16;
constexpr int kNoPatch = -1;

// The patch each event plays, the drums' kNoPatch, handed to slot(i,
// patch) in order. A channel's events are its current patch's, but for
// those of a tick in which the channel starts a note (its note-offs
// aside): those go with the new note, whose program change comes first
// among them. A note-off is its note's.
template <typename Slot>
void event_patches(const FullEv* events, std::size_t count, Slot slot) {
  int current[kChannels];
  int sounding[kChannels];  // patch of the channel's open note
  int first[kChannels];     // the channel's first patch, for anything before it
  int starting[kChannels];  // this tick's, where it has a program change: see below
  std::fill(std::begin(current), std::end(current), kNoPatch);
  std::fill(std::begin(sounding), std::end(sounding), kNoPatch);
  std::fill(std::begin(first), std::end(first), kNoPatch);
  std::fill(std::begin(starting), std::end(starting), kNoPatch);
  // The ticks that hold a program change, in order: only those need the
  // look ahead at their events (a song has a few dozen, against every
  // note's events).
  std::vector<std::int32_t> program_ticks;
  for (std::size_t i = 0; i < count; ++i) {
    const FullEv& e = events[i];
    if (e.kind != FullEv::kProgram) continue;
    if (first[e.channel] == kNoPatch) first[e.channel] = e.arg;
    if (program_ticks.empty() || program_ticks.back() != e.tick) program_ticks.push_back(e.tick);
  }
  const std::int32_t* next_program = program_ticks.data();
  const std::int32_t* const programs_end = next_program + program_ticks.size();
  bool started_here = false;  // starting holds this tick's patches
  std::int32_t tick = -1;
  for (std::size_t i = 0; i < count; ++i) {
    const FullEv& e = events[i];
    if (e.tick != tick) {
      tick = e.tick;
      if (started_here) std::fill(std::begin(starting), std::end(starting), kNoPatch);
      started_here = false;
      while (next_program != programs_end && *next_program < tick) ++next_program;
      if (next_program != programs_end && *next_program == tick) {
        // The patch of a note a channel starts at this tick, where a
        // program change comes in it.
        started_here = true;
        int running[kChannels];
        std::copy(std::begin(current), std::end(current), running);
        for (std::size_t j = i; j < count && events[j].tick == tick; ++j) {
          const FullEv& f = events[j];
          if (f.channel == kDrumChannel) continue;
          if (f.kind == FullEv::kProgram) running[f.channel] = f.arg;
          if (f.kind == FullEv::kNoteOn) starting[f.channel] = running[f.channel];
        }
      }
    }
    if (e.channel == kDrumChannel) {
      slot(i, kNoPatch);
      continue;
    }
    const int c = e.channel;
    int patch;
    switch (e.kind) {
      case FullEv::kNoteOff:
        patch = sounding[c] != kNoPatch ? sounding[c] : current[c];
        break;
      case FullEv::kProgram:
        current[c] = e.arg;
        patch = e.arg;
        break;
      case FullEv::kNoteOn:
        patch = sounding[c] = current[c];
        break;
      default:
        patch = starting[c] != kNoPatch ? starting[c] : current[c];
        break;
    }
    slot(i, patch != kNoPatch ? patch : first[c]);
  }
}

std::string track_name(const Track& t, const std::vector<PatchPreset>& presets, bool voice) {
  if (t.patch == kNoPatch) return "Drums";
  std::string name = gm_program_name(presets[static_cast<std::size_t>(t.patch)].program);
  name += " (patch " + std::to_string(t.patch);
  if (voice) name += kFmChannelInName + std::to_string(t.voice);
  return name + ")";
}

// The MIDI channels of the melodic tracks, in order of their starts.
void give_channels(std::vector<Track>& tracks) {
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    if (tracks[k].patch != kNoPatch) order.push_back(k);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return tracks[a].first < tracks[b].first; });
  std::int32_t busy_until[kMidiChannels];  // last tick of the channel's last track
  int last_patch[kMidiChannels];           // the patch of that track; -1: none yet
  std::fill(std::begin(busy_until), std::end(busy_until), -1);
  std::fill(std::begin(last_patch), std::end(last_patch), kNoPatch);
  static constexpr int kPreferred[] = {10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (const std::size_t k : order) {
    Track& t = tracks[k];
    const auto unused = [&](int m) { return last_patch[m] == kNoPatch; };
    const auto free = [&](int m) { return busy_until[m] < t.first; };
    const auto same_patch = [&](int m) { return free(m) && last_patch[m] == t.patch; };
    // The first of: the chip channel's number, any channel, one the same
    // patch played on, any free one, as long as each is unused or free.
    int channel = -1;
    for (const auto& fits : {std::function<bool(int)>(unused), std::function<bool(int)>(same_patch),
                             std::function<bool(int)>(free)}) {
      if (channel < 0 && fits(t.voice)) channel = t.voice;
      for (const int m : kPreferred) {
        if (channel < 0 && fits(m)) channel = m;
      }
    }
    if (channel < 0) {  // fifteen at once: the one that frees soonest
      channel = kPreferred[0];
      for (const int m : kPreferred) {
        if (busy_until[m] < busy_until[channel]) channel = m;
      }
    }
    t.channel = static_cast<std::uint8_t>(channel);
    last_patch[channel] = t.patch;
    busy_until[channel] = std::max(busy_until[channel], t.last);
  }
}

}  // namespace

TrackLayout track_layout(const FullSong& song, const std::vector<PatchPreset>& presets) {
  TrackLayout layout;
  // A slot per (patch, chip channel), the drums' past them all, in the
  // order the tracks are listed in. One pass gives every event its slot,
  // and every slot its first and last tick and its count of events.
  const std::size_t drum_slot = song.patches.size() * kChannels;
  constexpr std::int32_t kUnused = INT32_MAX;
  std::vector<std::int32_t> first(drum_slot + 1, kUnused);
  std::vector<std::int32_t> last(drum_slot + 1, -1);
  std::vector<std::uint32_t> events(drum_slot + 1, 0);
  std::vector<std::uint32_t>& of_event = layout.of_event;
  of_event.resize(song.events.size());
  std::uint32_t* const slot_of = of_event.data();  // the slots first, the tracks below
  const FullEv* const ev = song.events.data();
  event_patches(ev, song.events.size(), [&](std::size_t i, int patch) {
    const int c = ev[i].channel;
    const std::size_t s = c == kDrumChannel ? drum_slot
                                            : static_cast<std::size_t>(patch) * kChannels +
                                                  static_cast<std::size_t>(c);
    slot_of[i] = static_cast<std::uint32_t>(s);
    // The events come in the order of their ticks.
    if (first[s] == kUnused) first[s] = ev[i].tick;
    last[s] = ev[i].tick;
    ++events[s];
  });
  std::vector<std::uint32_t> track_of_slot(drum_slot + 1);
  for (std::size_t s = 0; s <= drum_slot; ++s) {
    if (first[s] == kUnused) continue;
    track_of_slot[s] = static_cast<std::uint32_t>(layout.tracks.size());
    Track t;
    if (s != drum_slot) {
      t.patch = static_cast<int>(s / kChannels);
      t.voice = static_cast<int>(s % kChannels);
    }
    t.channel = static_cast<std::uint8_t>(kDrumChannel);
    t.first = first[s];
    t.last = last[s];
    t.events = events[s];
    layout.tracks.push_back(t);
  }
  for (std::uint32_t& k : of_event) k = track_of_slot[k];
  give_channels(layout.tracks);
  std::vector<int> voices_of_patch(song.patches.size());
  for (const Track& t : layout.tracks) {
    if (t.patch != kNoPatch) ++voices_of_patch[static_cast<std::size_t>(t.patch)];
  }
  for (Track& t : layout.tracks) {
    // The chip channel is named where the patch alone does not tell the
    // track, or the MIDI channel is another than the chip channel's.
    const bool shared =
        t.patch != kNoPatch &&
        (voices_of_patch[static_cast<std::size_t>(t.patch)] > 1 || t.channel != t.voice);
    t.name = track_name(t, presets, shared);
  }
  return layout;
}

int fm_channel_of_track_name(const std::string& name) {
  static const std::string kSays = kFmChannelInName;
  const std::size_t at = name.rfind(kSays);
  const std::size_t digit = at + kSays.size();
  if (at == std::string::npos || name.size() != digit + 2 || name[digit + 1] != ')') return -1;
  const int c = name[digit] - '0';
  return c >= 0 && c < kChannels ? c : -1;
}

}  // namespace fmquill
