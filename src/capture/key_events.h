// What the full sampler reports, in the chip's terms: at each tick, the
// keys that went up, the presses with their pitch, level and patch, the
// held keys whose pitch or level moved, and the drums' hits and releases;
// and the sounds the drums made. What becomes of it in a MIDI file is
// decided above this layer.
#ifndef FMQUILL_CAPTURE_KEY_EVENTS_H
#define FMQUILL_CAPTURE_KEY_EVENTS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "chip/registers.h"

namespace fmquill {

// What the chip did to one channel or drum in a tick. Within a tick the
// events come channel by channel, lowest first, then the drums in
// kEveryDrum order; at most one for each.
struct KeyEvent {
  enum Kind : std::uint8_t {
    kRelease,  // the channel's key went up
    kPress,    // the channel's key went down
    kHold,     // under the held key, the pitch or the level changed
    kDrumRelease,
    kDrumHit,
  };
  Kind kind;
  std::uint8_t voice;  // the channel (0-8), or the Drum
  // Press, hit: the voice's press before this one ends at this tick, just
  // ahead of it: the key went up and down again within the tick, a press
  // released within the tick before ends here, or a held drum was
  // retuned.
  bool released;
  // Press, hold: patch holds the channel's patch registers, which changed
  // since they were last told (always so at a channel's first press).
  bool new_patch;
  // Press, hold, hit: the sounding operator's Total Level after the tick,
  // the carrier's for a channel: its attenuation in steps of
  // kDbPerTotalLevel (0-63).
  std::uint8_t level;
  Pitch pitch;         // press, hold: Block and F-Number after the tick
  std::int32_t sound;  // hit: the drum's sound, numbered in order of first hit
  PatchRegs patch;     // with new_patch

  // The voice by its kind: a release's, press's or hold's channel, a
  // drum release's or hit's Drum.
  int channel() const { return voice; }
  Drum drum() const { return static_cast<Drum>(voice); }
};

// One sound a drum of rhythm mode made (chip/drums.h says which registers
// make a sound): the drum, and the register file at the first hit that
// sounded so. The five drums share channels 6-8, and the snare, cymbal
// and hi-hat mix the phases of channels 7 and 8, so a tom or bass drum
// retuned changes what the others sound like too.
struct DrumSound {
  Drum drum = kBassDrum;
  // Struck and released inside one tick: the chip renders nothing
  // between the two writes, so the envelope skips its attack and decay
  // and releases from full level, a sound of its own.
  bool flash = false;
  std::array<std::uint8_t, 256> chip{};
};

// A song keeps at most this many sounds (each holds a register file), as
// many as a drum kit has keys; a hit of any further sound is told as its
// drum's nearest in pitch.
constexpr std::size_t kMaxDrumSounds = 128;

// Events as they are found in one tick: at most one for each channel and
// each drum.
class TickEvents {
 public:
  static constexpr std::size_t kMost = kChannels + kDrums;

  KeyEvent& add(KeyEvent::Kind kind, int voice) {
    KeyEvent& e = events_[count_++];
    e = KeyEvent{};
    e.kind = kind;
    e.voice = static_cast<std::uint8_t>(voice);
    return e;
  }
  const KeyEvent* data() const { return events_; }
  std::size_t size() const { return count_; }
  void clear() { count_ = 0; }

 private:
  KeyEvent events_[kMost];
  std::size_t count_ = 0;
};

}  // namespace fmquill

#endif  // FMQUILL_CAPTURE_KEY_EVENTS_H
