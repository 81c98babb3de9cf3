#include "capture/note_capture.h"

#include <algorithm>

namespace fmquill {

NoteCapture::NoteCapture(NoteSink& sink) : sink_(sink), key_on_{}, open_{} {
  std::fill(std::begin(last_note_), std::end(last_note_), -1);
}

// The sampler sees the registers only as they stand after a whole tick:
// whatever the player did in between (a key released and pressed again,
// a pitch that moved and came back) is invisible, as it is to a listener
// at the tick's resolution.
void NoteCapture::sample(int channel, int a0, int b0) {
  if (!key_down(b0)) {
    if (key_on_[channel] != 0) {
      close(channel);
      key_on_[channel] = 0;
    }
    return;
  }
  const int n = note_number_(a0, b0);
  if (key_on_[channel] != 0) {
    if (n == last_note_[channel]) return;
    // A new pitch under a held key ends the old note where the new starts.
    close(channel);
  }
  open_[channel] = started_;
  starts_[start_count_++] = NoteMark{started_, channel, n};
  ++started_;
  last_note_[channel] = n;
  key_on_[channel] = 1;
}

void NoteCapture::hand_on(std::int32_t t) {
  // The ends come in the order their channels were sampled; they go on in
  // the order their notes started. At most nine, and mostly in order
  // already: an insertion sort.
  for (int i = 1; i < end_count_; ++i) {
    const NoteMark m = ends_[i];
    int j = i;
    for (; j > 0 && ends_[j - 1].index > m.index; --j) ends_[j] = ends_[j - 1];
    ends_[j] = m;
  }
  sink_.notes_at(t, starts_, start_count_, ends_, end_count_);
  start_count_ = 0;
  end_count_ = 0;
}

void NoteCapture::finish(std::int32_t t) {
  for (int c = 0; c < kChannels; ++c) {
    if (key_on_[c] != 0) {
      close(c);
      key_on_[c] = 0;
    }
  }
  end_tick(t);
}

void NoteList::notes_at(std::int32_t t, const NoteMark* starts, int start_count,
                        const NoteMark* ends, int end_count) {
  // Ends first: a channel whose note ends where its next starts closes
  // the old one.
  for (int i = 0; i < end_count; ++i) notes_[ends[i].index].off_tick = t;
  for (int i = 0; i < start_count; ++i) {
    notes_.push_back(NoteEv{starts[i].channel, starts[i].note, t, -1});
  }
}

}  // namespace fmquill
