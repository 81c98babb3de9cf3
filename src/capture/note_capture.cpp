#include "capture/note_capture.h"

#include <algorithm>

namespace fmquill {

NoteCapture::NoteCapture() : key_on_{}, open_{} {
  std::fill(std::begin(last_note_), std::end(last_note_), -1);
}

// The sampler sees the registers only as they stand after a whole tick:
// whatever the player did in between (a key released and pressed again,
// a pitch that moved and came back) is invisible, as it is to a listener
// at the tick's resolution.
void NoteCapture::sample(int channel, std::int32_t t, int a0, int b0) {
  if (!key_down(b0)) {
    if (key_on_[channel] != 0) {
      close(channel, t);
      key_on_[channel] = 0;
    }
    return;
  }
  const int n = note_number_(a0, b0);
  if (key_on_[channel] != 0) {
    if (n == last_note_[channel]) return;
    // A new pitch under a held key ends the old note where the new starts.
    close(channel, t);
  }
  open_[channel] = notes_.size();
  notes_.push_back(NoteEv{channel, n, t, -1});
  last_note_[channel] = n;
  key_on_[channel] = 1;
}

void NoteCapture::finish(std::int32_t t) {
  for (int c = 0; c < kChannels; ++c) {
    if (key_on_[c] != 0) {
      close(c, t);
      key_on_[c] = 0;
    }
  }
}

}  // namespace fmquill
