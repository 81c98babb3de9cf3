#include "midi/roll.h"

#include <cstddef>
#include <cstdint>

#include "midi/gm.h"
#include "midi/midi_writer.h"

namespace fmquill {

std::vector<RollNote> plain_roll(const std::vector<NoteEv>& notes) {
  std::vector<RollNote> roll;
  roll.reserve(notes.size());
  for (const NoteEv& n : notes) {
    roll.push_back(RollNote{n.channel, n.note, n.on_tick, n.off_tick, kPlainVelocity});
  }
  return roll;
}

std::vector<RollNote> full_roll(const FullSong& song, const Plan& plan) {
  std::vector<RollNote> roll;
  roll.reserve(song.notes);
  // A melodic channel sounds one note at a time, and so does each drum:
  // an off ends the note its channel, or its drum, has open.
  constexpr std::size_t kNone = SIZE_MAX;
  std::size_t open_melodic[kChannels];
  std::size_t open_drum[kDrums];
  for (std::size_t& i : open_melodic) i = kNone;
  for (std::size_t& i : open_drum) i = kNone;
  for (std::size_t i = 0; i < song.events.size(); ++i) {
    const FullEv& ev = song.events[i];
    if (ev.kind != FullEv::kNoteOn && ev.kind != FullEv::kNoteOff) continue;
    const bool drum = ev.channel == kDrumChannel;
    std::size_t& open = drum ? open_drum[ev.drum()] : open_melodic[ev.channel];
    if (ev.kind == FullEv::kNoteOn) {
      open = roll.size();
      const int key = drum ? plan.drum_keys[static_cast<std::size_t>(ev.arg)] : ev.a;
      const int channel = plan.tracks.tracks[plan.tracks.of_event[i]].channel;  // the file's
      roll.push_back(RollNote{channel, key, ev.tick, -1, ev.b});
    } else if (open != kNone) {
      roll[open].off = ev.tick;
      open = kNone;
    }
  }
  return roll;
}

}  // namespace fmquill
