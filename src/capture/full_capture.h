// The full sampler: every key press, pitch movement, level change,
// instrument and drum that the chip played, as MIDI events.
#ifndef FMQUILL_CAPTURE_FULL_CAPTURE_H
#define FMQUILL_CAPTURE_FULL_CAPTURE_H

#include <cstdint>
#include <map>
#include <vector>

#include "chip/drums.h"
#include "chip/opl_tap.h"
#include "chip/pitch.h"
#include "midi/song.h"

namespace fmquill {

// Builds a FullSong from what the tap saw, one tick at a time.
class FullCapture {
 public:
  // Samples tick t: regs is the register file after the tick, touched
  // what was written during it (WatchingTap::take_touched). Ticks
  // increase from call to call, starting at 0; a tick that wrote nothing
  // needs no call unless has_pending().
  void sample(const std::uint8_t* regs, const WatchingTap::Touched& touched, std::int32_t t);

  // Whether the next tick must be sampled even if nothing is written: a
  // note of one tick ends there.
  bool has_pending() const { return pending_ != 0; }

  // Makes room for n events ahead, so that a long song's events are not
  // copied again and again as they grow.
  void reserve_events(std::size_t n) { song_.events.reserve(n); }

  // Ends every note still sounding at tick t and records t as the length.
  void finish(std::int32_t t);

  FullSong& song() { return song_; }

 private:
  struct Channel {
    bool open = false;
    bool close_next = false;  // a note pressed and released inside one tick
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    int a0 = 0, b0 = 0;  // pitch at the note's start
    int pitch = -1;      // (Block, F-Number) last looked at
    int tl_start = 0;    // carrier level at the note's start
    int tl_now = 0;
    int bend = kBendCentre;  // as last sent
    int expression = kExpressionFull;
    int expression_key = kExpressionFull;  // as last sent; rises told apart
    int rise = 0;                          // most steps above the start level
    std::size_t on_index = 0;              // of the note-on in song_.events
    int program = -1;                      // patch as last sent
    int patch = -1;                        // patch of regs_cache
    PatchRegs regs_cache{};
  };
  struct Drum {
    bool open = false;
    bool close_next = false;
    std::uint8_t velocity = 0;
    int sound = 0;  // of the hit that sounds, in FullSong::drum_sounds
    DrumSoundRegs regs{};  // that sound's registers
  };

  void sample_channel(int c, const std::uint8_t* regs, bool pressed, bool released, std::int32_t t);
  void sample_drums(const std::uint8_t* regs, const WatchingTap::Touched& touched, std::int32_t t);
  void open_note(int c, const std::uint8_t* regs, std::int32_t t, bool restrike);
  void mark_glide_ons(std::int32_t t);
  void follow_note(int c, const std::uint8_t* regs, std::int32_t t);
  void close_note(int c, std::int32_t t) {
    if (ch_[c].rise != 0) settle_rise(c);
    emit(FullEv{t, FullEv::kNoteOff, static_cast<std::uint8_t>(c), ch_[c].note, 0, -1});
    ch_[c].open = false;
  }
  void settle_rise(int c);
  // Appends one event to the song, the copy taken from an lvalue: the
  // compiler keeps this path inline, where moving a temporary in goes
  // through an out-of-line call for every event.
  void emit(const FullEv& e) { song_.events.push_back(e); }
  int patch_of(int c, const std::uint8_t* regs);
  int sound_of(int d, const DrumSoundRegs& key, bool flash, const std::uint8_t* regs);

  FullSong song_;
  Channel ch_[kChannels];
  Drum drums_[kDrums];
  // Channels (and kTouchedRhythm) to look at next tick, written to or not.
  unsigned pending_ = 0;
  // Channels whose patch registers were written since their patch was
  // last looked up.
  unsigned patch_stale_ = kAllChannels;
  // Events of the tick being sampled, after its note-offs (which go
  // straight into the song): controls and bends first, then the
  // note-ons of these channels and drums, from their state.
  std::vector<FullEv> controls_;
  unsigned ons_ = 0;
  unsigned glide_ons_ = 0;  // of those, notes a glide past the bend range started
  unsigned drum_ons_ = 0;
  unsigned held_drums_ = 0;  // drums sounding past the tick they were struck in
  std::map<PatchRegs, int> patch_numbers_;
  std::map<std::pair<DrumSoundRegs, bool>, int> sound_numbers_[kDrums];
  NoteCache note_number_;
};

}  // namespace fmquill

#endif  // FMQUILL_CAPTURE_FULL_CAPTURE_H
