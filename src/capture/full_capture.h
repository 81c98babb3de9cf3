// The full sampler: every key press the chip played, with its pitch, the
// carrier's level and the patch, every change of pitch and level under a
// held key, and the drums (capture/drum_capture.h), told to a listener
// tick by tick in the chip's terms (capture/key_events.h).
#ifndef FMQUILL_CAPTURE_FULL_CAPTURE_H
#define FMQUILL_CAPTURE_FULL_CAPTURE_H

#include <cstdint>
#include <utility>
#include <vector>

#include "capture/drum_capture.h"
#include "capture/key_events.h"
#include "capture/play.h"
#include "chip/opl_tap.h"

namespace fmquill {

// What the full sampler keeps of a whole song besides what it tells: the drums' sounds, and the
// song's length.
struct ChipSong {
  std::vector<DrumSound> drum_sounds;  // numbered in order of first hit
  std::uint32_t ticks = 0;             // updates that reported the song as playing
};

// The full sampler as the tick loop sees it.
class FullSampler {
 public:
  // Samples tick t: regs is the register file after the tick, touched
  // what was written during it (WatchingTap::take_touched). Ticks
  // increase from call to call, starting at 0; a tick that wrote nothing
  // needs no call unless has_pending().
  virtual void sample(const std::uint8_t* regs, const WatchingTap::Touched& touched,
                      std::int32_t t) = 0;

  // Releases every key and drum still down, at tick t.
  virtual void finish(std::int32_t t) = 0;

  // Whether the next tick must be sampled even if nothing is written: a
  // key pressed and released inside one tick ends there.
  bool has_pending() const { return pending_ != 0; }

 protected:
  ~FullSampler() = default;

  // Channels (and kTouchedRhythm) to look at next tick, written to or not.
  unsigned pending_ = 0;
};

// Plays song through AdPlug's RIX player into a WatchingTap, sampling it
// as above after every tick (at most kMaxTicks), and finishes the sampler
// at the end. Returns kConverted with ticks set, or kNoPlayer /
// kLoadFailed.
int play_full_song(SongBytes song, FullSampler& sampler, std::uint32_t& ticks);

// The sampler, telling listener what the chip did. A listener is any type
// with
//
//   void take(std::int32_t t, const KeyEvent& e);  // every event of tick t, in order
//   void end_tick(std::int32_t t);                 // after the last of them
//
// A template, so that the listener's work goes inline into the sampling
// of each channel: the telling costs nothing.
template <typename Listener>
class FullCapture final : public FullSampler {
 public:
  explicit FullCapture(Listener& listener) : listener_(listener) {}

  void sample(const std::uint8_t* regs, const WatchingTap::Touched& touched,
              std::int32_t t) override;
  void finish(std::int32_t t) override;

  // The drums' sounds, numbered in order of first hit.
  std::vector<DrumSound>& drum_sounds() { return drums_.sounds(); }

 private:
  // A channel's key as last told.
  struct Key {
    bool open = false;
    bool close_next = false;  // pressed and released inside one tick
    bool patch_told = false;
    Pitch pitch = 0;
    int level = 0;
    PatchRegs patch{};
  };

  // Every channel written to at every tick goes through here: inline, so
  // that the listener's work is done where it would be written in place.
  [[gnu::always_inline]] inline bool sample_channel(int c, const std::uint8_t* regs, bool pressed,
                                                    bool released, std::int32_t t);
  bool hold(int c, const std::uint8_t* regs, std::int32_t t);
  void tell_patch(int c, const std::uint8_t* regs, KeyEvent& e);
  static int carrier_level(const std::uint8_t* regs, int c) {
    return total_level(regs[kRegLevel + carrier_slot(c)]);
  }

  Listener& listener_;
  Key keys_[kChannels];
  DrumCapture drums_;
  TickEvents drum_events_;
  // Channels whose patch registers were written since their patch was
  // last looked at.
  unsigned patch_stale_ = kAllChannels;
};

// Plays song with the full sampler, telling listener what the chip did.
// Returns kConverted with chip filled, or kNoPlayer / kLoadFailed.
template <typename Listener>
int capture_full_song(SongBytes song, Listener& listener, ChipSong& chip) {
  FullCapture<Listener> capture(listener);
  const int rc = play_full_song(song, capture, chip.ticks);
  if (rc == kConverted) chip.drum_sounds = std::move(capture.drum_sounds());
  return rc;
}

// --- The sampler's work -------------------------------------------------------

template <typename Listener>
void FullCapture<Listener>::sample(const std::uint8_t* regs, const WatchingTap::Touched& touched,
                                   std::int32_t t) {
  const unsigned look = touched.channels | pending_;
  if (look == 0) return;
  pending_ = 0;
  patch_stale_ |= touched.patches;
  bool told = false;
  for (unsigned m = look & kAllChannels; m != 0; m &= m - 1) {
    const int c = __builtin_ctz(m);
    told |= sample_channel(c, regs, (touched.pressed >> c & 1) != 0,
                           (touched.released >> c & 1) != 0, t);
  }
  // A held drum is looked at too when its channels are written: a new
  // pitch there retunes it.
  if ((look & kTouchedRhythm) != 0 || (drums_.holds() && (look & kRhythmChannels) != 0)) {
    drums_.sample(regs, touched, drum_events_);
    for (std::size_t i = 0; i < drum_events_.size(); ++i) {
      listener_.take(t, drum_events_.data()[i]);
    }
    told |= drum_events_.size() != 0;
    drum_events_.clear();
    if (drums_.has_pending()) pending_ |= kTouchedRhythm;
  }
  if (told) listener_.end_tick(t);
}

// A key press starts when the key is down after the tick and was up
// before it or went up and down again during it; it ends at the first
// tick in which the key went up. A press and release inside one tick
// still sounded on the chip, so it ends at the next tick. Returns whether
// anything was told.
template <typename Listener>
bool FullCapture<Listener>::sample_channel(int c, const std::uint8_t* regs, bool pressed,
                                           bool released, std::int32_t t) {
  Key& k = keys_[c];
  const bool drums_here = c >= kFirstRhythmChannel && rhythm_mode(regs[kRegBD]);
  const bool down = key_down(regs[kRegB0 + c]) && !drums_here;
  const bool ends = k.close_next || (k.open && (released || !down));
  k.close_next = false;
  if (!ends && k.open) return hold(c, regs, t);
  k.open = down || (pressed && !drums_here);
  KeyEvent e{};
  e.voice = static_cast<std::uint8_t>(c);
  e.released = ends;
  if (!k.open) {
    if (!ends) return false;
    e.kind = KeyEvent::kRelease;
    listener_.take(t, e);
    return true;
  }
  e.kind = KeyEvent::kPress;
  k.pitch = e.pitch = pitch_bits(regs[kRegA0 + c], regs[kRegB0 + c]);
  k.level = carrier_level(regs, c);
  e.level = static_cast<std::uint8_t>(k.level);
  if ((patch_stale_ >> c & 1) != 0) tell_patch(c, regs, e);
  if (!down) {
    k.close_next = true;
    pending_ |= 1u << c;
  }
  listener_.take(t, e);
  return true;
}

template <typename Listener>
bool FullCapture<Listener>::hold(int c, const std::uint8_t* regs, std::int32_t t) {
  Key& k = keys_[c];
  const Pitch pitch = pitch_bits(regs[kRegA0 + c], regs[kRegB0 + c]);
  const int level = carrier_level(regs, c);
  if (pitch == k.pitch && level == k.level) return false;
  KeyEvent e{};
  e.kind = KeyEvent::kHold;
  e.voice = static_cast<std::uint8_t>(c);
  k.pitch = e.pitch = pitch;
  k.level = level;
  e.level = static_cast<std::uint8_t>(level);
  if ((patch_stale_ >> c & 1) != 0) tell_patch(c, regs, e);
  listener_.take(t, e);
  return true;
}

// A channel keeps its patch until its patch registers are written, so a
// song that loads its instruments once looks them up once per channel.
template <typename Listener>
void FullCapture<Listener>::tell_patch(int c, const std::uint8_t* regs, KeyEvent& e) {
  Key& k = keys_[c];
  patch_stale_ &= ~(1u << c);
  const PatchRegs p = patch_of_channel(regs, c);
  if (k.patch_told && p == k.patch) return;
  k.patch = p;
  k.patch_told = true;
  e.new_patch = true;
  e.patch = p;
}

template <typename Listener>
void FullCapture<Listener>::finish(std::int32_t t) {
  bool told = false;
  for (int c = 0; c < kChannels; ++c) {
    if (!keys_[c].open) continue;
    keys_[c].open = false;
    KeyEvent e{};
    e.kind = KeyEvent::kRelease;
    e.voice = static_cast<std::uint8_t>(c);
    listener_.take(t, e);
    told = true;
  }
  drums_.finish(drum_events_);
  for (std::size_t i = 0; i < drum_events_.size(); ++i) listener_.take(t, drum_events_.data()[i]);
  told |= drum_events_.size() != 0;
  drum_events_.clear();
  if (told) listener_.end_tick(t);
}

}  // namespace fmquill

#endif  // FMQUILL_CAPTURE_FULL_CAPTURE_H
