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

// A note's start or its end, as the sampler hands them on: the note's
// number in the order the notes started (0 up), its channel and its note
// number.
struct NoteMark {
  std::uint32_t index;
  std::int32_t channel;
  std::int32_t note;
};

// Where the sampler hands the notes on, a tick at a time: a writer can
// take them as they come, with no list of the song's notes.
class NoteSink {
 public:
  // At tick t (increasing from call to call, and only ticks where
  // something starts or ends) the notes that start there, in the order
  // they started, and the notes that end there, in the order they had
  // started: by index, both. Either count may be 0, not both.
  virtual void notes_at(std::int32_t t, const NoteMark* starts, int start_count,
                        const NoteMark* ends, int end_count) = 0;

 protected:
  ~NoteSink() = default;
};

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
  explicit NoteCapture(NoteSink& sink);

  // Samples one channel from its copied A0/B0 values, as they stand after
  // the tick that end_tick then closes. Call it at most once per channel
  // and tick. A channel whose registers did not change since its last
  // sampling needs no call: it would change nothing.
  void sample(int channel, int a0, int b0);

  // Closes tick t: hands on to the sink what its samples started and
  // ended. Call it after each tick's samples, ticks increasing; a tick
  // with no samples may go without.
  void end_tick(std::int32_t t) {
    if ((start_count_ | end_count_) != 0) hand_on(t);
  }

  // Ends every note still sounding at tick t (after every tick sampled)
  // and hands them on.
  void finish(std::int32_t t);

  // Notes started so far.
  std::uint32_t started() const { return started_; }

 private:
  void close(int channel) {
    ends_[end_count_++] = NoteMark{open_[channel], channel, last_note_[channel]};
  }
  void hand_on(std::int32_t t);

  NoteSink& sink_;
  std::int32_t key_on_[kChannels];     // 1 while the channel has an open note
  std::int32_t last_note_[kChannels];  // note number of the channel's latest note
  std::uint32_t open_[kChannels];      // index of that note
  std::uint32_t started_ = 0;
  // This tick's starts and ends; each channel starts and ends at most one
  // note a tick.
  NoteMark starts_[kChannels];
  NoteMark ends_[kChannels];
  int start_count_ = 0;
  int end_count_ = 0;
  NoteCache note_number_;
};

// A sink that keeps the notes: every one closed by the time the sampler
// has finished, in the order they started.
class NoteList final : public NoteSink {
 public:
  void notes_at(std::int32_t t, const NoteMark* starts, int start_count, const NoteMark* ends,
                int end_count) override;

  std::vector<NoteEv>& notes() { return notes_; }

 private:
  std::vector<NoteEv> notes_;
};

// Hands every call on to two sinks, a then b.
class BothSinks final : public NoteSink {
 public:
  BothSinks(NoteSink& a, NoteSink& b) : a_(a), b_(b) {}
  void notes_at(std::int32_t t, const NoteMark* starts, int start_count, const NoteMark* ends,
                int end_count) override {
    a_.notes_at(t, starts, start_count, ends, end_count);
    b_.notes_at(t, starts, start_count, ends, end_count);
  }

 private:
  NoteSink& a_;
  NoteSink& b_;
};

}  // namespace fmquill

#endif  // FMQUILL_CAPTURE_NOTE_CAPTURE_H
