// The plain sampler: notes from the frequency registers after each tick.
#ifndef FMQUILL_CAPTURE_NOTE_CAPTURE_H
#define FMQUILL_CAPTURE_NOTE_CAPTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chip/pitch.h"

namespace fmquill {

// One captured note. channel is the OPL2 channel (0-8) and the MIDI
// channel alike; ticks count player updates (1/70 s each); off_tick is -1
// while the note still sounds.
struct NoteEv {
  std::int32_t channel;
  std::int32_t note;
  std::int32_t on_tick;
  std::int32_t off_tick;
};

inline bool operator==(const NoteEv& a, const NoteEv& b) {
  return a.channel == b.channel && a.note == b.note && a.on_tick == b.on_tick &&
         a.off_tick == b.off_tick;
}

// Turns the register values seen after each tick into notes: a stretch in
// which a channel's key is down at one note number is one note.
//
// The full sampler reports Block and F-Number and leaves MIDI's words to
// midi/; this one names MIDI notes as it samples, because the plain file's
// note is defined by its note number: a pitch that moves under a held key
// but rounds to the same note (a bend's small steps, a vibrato) goes on
// being one note, and only the note number tells where one ends. Keeping
// the chip's pitches instead would store every such step, only for a
// later pass to merge them again.
class NoteCapture {
 public:
  NoteCapture();

  // Samples one channel at tick t from its copied A0/B0 values. Call it
  // at most once per channel and tick, ticks never decreasing. A channel
  // whose registers did not change since its last sampling needs no call:
  // it would change nothing.
  void sample(int channel, std::int32_t t, int a0, int b0);

  // Ends every note still sounding at tick t.
  void finish(std::int32_t t);

  // Notes in the order they were opened; closed ones have off_tick set.
  std::vector<NoteEv>& notes() { return notes_; }

 private:
  void close(int channel, std::int32_t t) { notes_[open_[channel]].off_tick = t; }

  std::int32_t key_on_[kChannels];     // 1 while the channel has an open note
  std::int32_t last_note_[kChannels];  // note number of the channel's latest note
  std::size_t open_[kChannels];        // index of that note in notes_
  std::vector<NoteEv> notes_;
  NoteCache note_number_;
};

}  // namespace fmquill

#endif  // FMQUILL_CAPTURE_NOTE_CAPTURE_H
