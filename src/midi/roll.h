// The notes as a MIDI file plays them, for a piano roll: each note's
// channel, key, start and end (in player ticks) and velocity.
//
// In player ticks even where the full file is on the song's beat: the
// page's playhead follows the chip's own rendering, 70 ticks a second,
// and the beat moves no note by a tick or more, so a note drawn at its
// tick is where both renderings sound it.
#ifndef FMQUILL_MIDI_ROLL_H
#define FMQUILL_MIDI_ROLL_H

#include <cstdint>
#include <vector>

#include "capture/note_capture.h"
#include "midi/plan.h"
#include "midi/song.h"

namespace fmquill {

struct RollNote {
  std::int32_t channel;  // MIDI channel: a drum's is kDrumChannel
  std::int32_t key;      // note number; a drum's, the key the file plays it at
  std::int32_t on, off;  // player ticks
  std::int32_t velocity;
};

// The plain file's notes, in the order they were opened.
std::vector<RollNote> plain_roll(const std::vector<NoteEv>& notes);

// The full file's notes, in the order of their note-ons, on the MIDI
// channels of plan's tracks, drums at the keys of plan.
std::vector<RollNote> full_roll(const FullSong& song, const Plan& plan);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_ROLL_H
