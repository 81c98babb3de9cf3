// The drums of rhythm mode, sampled after each tick: their hits and
// releases, and the sounds they make, each numbered once.
#ifndef FMQUILL_CAPTURE_DRUM_CAPTURE_H
#define FMQUILL_CAPTURE_DRUM_CAPTURE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "capture/key_events.h"
#include "chip/drums.h"
#include "chip/opl_tap.h"

namespace fmquill {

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

class DrumCapture {
 public:
  // Samples the drums after tick t (regs, touched as for FullCapture),
  // adding their releases and hits to events.
  void sample(const std::uint8_t* regs, const WatchingTap::Touched& touched, TickEvents& events);

  // Whether the drums must be sampled after the next tick even if nothing
  // is written: a hit released in the tick it was struck in ends there.
  bool has_pending() const { return pending_; }

  // Whether a drum sounds on past the tick it was struck in: a new pitch
  // on channels 6-8 may retune it.
  bool holds() const { return held_ != 0; }

  // Releases every drum still down.
  void finish(TickEvents& events);

  std::vector<DrumSound>& sounds() { return sounds_; }

 private:
  struct Voice {
    bool open = false;
    bool close_next = false;
    DrumSoundRegs regs{};  // the sound's registers, as last struck
  };

  int sound_of(Drum d, const DrumSoundRegs& key, bool flash, const std::uint8_t* regs);

  Voice voices_[kDrums];
  bool pending_ = false;
  unsigned held_ = 0;  // bit d: drum d sounds past the tick it was struck in
  std::vector<DrumSound> sounds_;
  std::map<std::pair<DrumSoundRegs, bool>, int> sound_numbers_[kDrums];
};

}  // namespace fmquill

#endif  // FMQUILL_CAPTURE_DRUM_CAPTURE_H
