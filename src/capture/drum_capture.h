// The drums of rhythm mode, sampled after each tick: their hits and
// releases, and the sounds they make, each numbered once.
#ifndef FMQUILL_CAPTURE_DRUM_CAPTURE_H
#define FMQUILL_CAPTURE_DRUM_CAPTURE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "capture/key_events.h"
#include "chip/drums.h"
#include "chip/opl_tap.h"

namespace fmquill {

class DrumCapture {
 public:
  // Samples the drums after a tick (regs and touched as
  // FullSampler::sample has them), adding their releases and hits to
  // events.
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
