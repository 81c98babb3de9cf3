// The full sampler: every key press, pitch movement, level change,
// instrument and drum that the chip played, as MIDI events.
#ifndef FMQUILL_FULL_CAPTURE_H
#define FMQUILL_FULL_CAPTURE_H

#include <cstdint>
#include <map>
#include <vector>

#include "opl_tap.h"
#include "song.h"

namespace fmquill {

// MIDI note numbers of the five drums on the percussion channel (General
// MIDI's kit), in kDrums order: bass drum 1, snare 1, low tom, crash
// cymbal 1, closed hi-hat.
constexpr std::uint8_t kDrumNotes[kDrums] = {36, 38, 45, 49, 42};

// Pitch bend range in semitones, set on every melodic channel at tick 0
// (RPN 0); a pitch that moves further than this starts a new note.
constexpr int kBendRangeSemitones = 2;
constexpr int kBendCentre = 8192;

constexpr std::uint8_t kControlBankSelect = 0;
constexpr std::uint8_t kControlExpression = 11;
constexpr std::uint8_t kExpressionFull = 127;

// The chip attenuates 0.75 dB per step of Total Level. MIDI's velocity
// and Expression attenuate by 40 log10(127 / v) dB (General MIDI's
// curve, and SoundFont's default modulators).
constexpr double kDbPerTotalLevel = 0.75;

// The velocity whose attenuation is nearest to Total Level tl's (1-127).
std::uint8_t velocity_for_level(int tl);

// The Expression that attenuates by steps Total Level steps (0-63).
std::uint8_t expression_for_steps(int steps);

// Bend value (0-16383) for a movement of cents; kBendCentre is none.
int bend_for_cents(double cents);

// Movement in cents from one pitch (A0, B0) to another, or a huge value
// when either has F-Number 0, which has no pitch to bend from.
double cents_between(int a0_from, int b0_from, int a0_to, int b0_to);

// Builds a FullSong from what the tap saw, one tick at a time.
class FullCapture {
 public:
  FullCapture();

  // Samples tick t: regs is the register file after the tick, touched
  // what was written during it (OPLTap::take_touched). Ticks increase by
  // one from call to call, starting at 0.
  void sample(const std::uint8_t* regs, const WatchingTap::Touched& touched, std::int32_t t);

  // Whether the next tick must be sampled even if nothing is written: a
  // note of one tick ends there.
  bool has_pending() const { return pending_ != 0; }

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
  };

  void sample_channel(int c, const std::uint8_t* regs, bool pressed, bool released, std::int32_t t);
  void sample_drums(const std::uint8_t* regs, const WatchingTap::Touched& touched, std::int32_t t);
  void open_note(int c, const std::uint8_t* regs, std::int32_t t, bool restrike);
  void follow_note(int c, const std::uint8_t* regs, std::int32_t t);
  void close_note(int c, std::int32_t t) {
    if (ch_[c].rise != 0) settle_rise(c);
    song_.events.push_back(
        FullEv{t, FullEv::kNoteOff, static_cast<std::uint8_t>(c), ch_[c].note, 0, -1});
    ch_[c].open = false;
  }
  void settle_rise(int c);
  int patch_of(int c, const std::uint8_t* regs);

  FullSong song_;
  Channel ch_[kChannels];
  Drum drums_[kDrums];
  unsigned pending_ = 0;
  unsigned patch_stale_ =
      (1u << kChannels) - 1;  // patch registers written since lookup  // channels (and
                              // kTouchedRhythm) to look at next tick
  // Events of the tick being sampled, after its note-offs (which go
  // straight into the song): controls and bends first, then the
  // note-ons of these channels and drums, from their state.
  std::vector<FullEv> controls_;
  unsigned ons_ = 0;
  unsigned drum_ons_ = 0;
  std::map<PatchRegs, int> patch_numbers_;
  // Note numbers by Block and F-Number, as in the plain sampler; -1
  // where not yet worked out.
  std::int8_t note_cache_[1 << 13];
};

}  // namespace fmquill

#endif  // FMQUILL_FULL_CAPTURE_H
