// What the chip did, in MIDI's words: the full sampler's key presses,
// pitches, levels, patches and drum hits (capture/key_events.h) become
// the events of the full track, with velocity and Expression from the
// chip's levels, bends to the chip's pitch, a program change where
// a channel's patch changes, and the drums on the percussion channel.
#ifndef FMQUILL_MIDI_TRANSLATE_H
#define FMQUILL_MIDI_TRANSLATE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "capture/key_events.h"
#include "capture/play.h"
#include "chip/pitch.h"
#include "midi/song.h"

namespace fmquill {

// Turns what the full sampler tells into song's events, patches and
// notes as it comes: the sampler's listener (capture/full_capture.h).
class Translation {
 public:
  explicit Translation(FullSong& song) : song_(song) {}

  // The listener's calls, each event of a tick and then its end. Inline
  // into the sampler, which calls them for every note.
  [[gnu::always_inline]] inline void take(std::int32_t t, const KeyEvent& e);
  [[gnu::always_inline]] inline void end_tick(std::int32_t t);

 private:
  struct Channel {
    bool open = false;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    Pitch now = 0;     // pitch last told
    int tl_start = 0;  // carrier level at the note's start
    int tl_now = 0;
    int bend = kBendCentre;  // as last sent; it stays set across notes
    int expression = kExpressionFull;
    int expression_key = kExpressionFull;  // as last sent; rises told apart
    int rise = 0;                          // most steps above the start level
    std::size_t on_index = 0;              // of the note-on in song_.events
    int program = -1;                      // patch as last sent
    int patch = -1;                        // patch of regs, once numbered
    bool renumber = true;                  // regs changed since they were numbered
    PatchRegs regs{};                      // the channel's patch registers as told
  };
  struct DrumVoice {
    std::uint8_t velocity = 0;
    int sound = 0;  // of the hit that sounds, in FullSong::drum_sounds
  };

  [[gnu::always_inline]] inline void open_note(int c, Pitch pitch, int level, std::int32_t t);
  void follow_note(int c, Pitch pitch, int level, std::int32_t t);
  void close_note(int c, std::int32_t t) {
    if (ch_[c].rise != 0) settle_rise(c);
    emit(event(t, FullEv::kNoteOff, c, ch_[c].note, 0));
    ch_[c].open = false;
  }
  // The bend that sounds pitch on note: the chip's own tuning of it and
  // its movement from the note's name, in cents.
  double cents_from(int note, Pitch pitch) {
    return detune_(pitch) + 100.0 * (note_number_(pitch) - note);
  }
  void settle_rise(int c);
  void mark_glide_ons();
  void close_drum(Drum d, std::int32_t t) {
    emit(event(t, FullEv::kNoteOff, kDrumChannel, d, 0, drums_[d].sound));
  }
  // The channel's patch registers changed: numbered at its next note.
  void take_patch(int c, const PatchRegs& regs) {
    ch_[c].regs = regs;
    ch_[c].renumber = true;
  }
  int patch_number(const PatchRegs& regs);
  static FullEv event(std::int32_t t, FullEv::Kind kind, int channel, int a, int b, int arg = -1) {
    return FullEv{t,
                  kind,
                  static_cast<std::uint8_t>(channel),
                  static_cast<std::uint8_t>(a),
                  static_cast<std::uint8_t>(b),
                  arg};
  }
  // Appends one event to the song, the copy taken from an lvalue: the
  // compiler keeps this path inline, where moving a temporary in goes
  // through an out-of-line call for every event.
  void emit(const FullEv& e) { song_.events.push_back(e); }

  FullSong& song_;
  Channel ch_[kChannels];
  DrumVoice drums_[kDrums];  // by Drum
  // Events of the tick being told, after its note-offs (which go straight
  // into the song): controls and bends first, then the note-ons of these
  // channels and drums, from their state.
  std::vector<FullEv> controls_;
  unsigned ons_ = 0;
  unsigned glide_ons_ = 0;  // of those, notes a glide past the bend range started
  unsigned drum_ons_ = 0;   // bit d: Drum d
  std::map<PatchRegs, int> patch_numbers_;
  NoteCache note_number_;
  DetuneCache detune_;
  // The bend that sounds each pitch's own tuning on its note's name,
  // bend_for_cents of its detune, worked out once per pitch: every note
  // starts with one, and the rounding cost more than the rest of the
  // note's start (dense-20k: 7.4 M instructions, 0.2 M once per pitch).
  int tuning_bend(Pitch pitch) {
    std::int16_t& cached = tuning_bends_[pitch];
    if (cached < 0) cached = static_cast<std::int16_t>(bend_for_cents(detune_(pitch)));
    return cached;
  }
  std::array<std::int16_t, kPitchValues> tuning_bends_ = unknown_bends();
  static constexpr std::array<std::int16_t, kPitchValues> unknown_bends() {
    std::array<std::int16_t, kPitchValues> bends{};
    for (std::int16_t& b : bends) b = -1;
    return bends;
  }
};

// Plays song with the full sampler and translates what the chip did into
// song. Returns kConverted with song filled, or kNoPlayer / kLoadFailed.
int full_song(SongBytes bytes, FullSong& song);

// --- The work of every note, inline ------------------------------------------

inline void Translation::open_note(int c, Pitch pitch, int level, std::int32_t t) {
  Channel& ch = ch_[c];
  ch.now = pitch;
  ch.note = static_cast<std::uint8_t>(note_number_(pitch));
  ch.tl_start = ch.tl_now = level;
  ch.open = true;

  // A channel keeps its patch until the sampler tells a new one.
  if (ch.renumber) {
    ch.patch = patch_number(ch.regs);
    ch.renumber = false;
  }
  Patch& p = song_.patches[static_cast<std::size_t>(ch.patch)];
  ++p.histogram[ch.note];
  ++p.notes;

  if (ch.patch != ch.program) {
    controls_.push_back(event(t, FullEv::kProgram, c, 0, 0, ch.patch));
    ch.program = ch.patch;
  }
  if (ch.expression != kExpressionFull) {
    controls_.push_back(event(t, FullEv::kControl, c, kControlExpression, kExpressionFull, 0));
    ch.expression = kExpressionFull;
  }
  ch.expression_key = kExpressionFull;
  ch.rise = 0;
  // The note sounds at the chip's pitch from its first tick: the bend
  // says how far the chip's tuning is from the note's name, and is sent
  // only where that differs from the bend the channel has.
  const int bend = tuning_bend(pitch);
  if (bend != ch.bend) {
    controls_.push_back(event(t, FullEv::kBend, c, bend & 0x7F, bend >> 7));
    ch.bend = bend;
  }
  ch.velocity = velocity_for_level(ch.tl_start);
  ons_ |= 1u << c;
  song_.melodic_channels = static_cast<std::uint16_t>(song_.melodic_channels | 1u << c);
  ++song_.notes;
}

inline void Translation::take(std::int32_t t, const KeyEvent& e) {
  const int c = e.channel();
  switch (e.kind) {
    case KeyEvent::kRelease:
      close_note(c, t);
      break;
    case KeyEvent::kPress:
      if (e.released) close_note(c, t);
      if (e.new_patch) take_patch(c, e.patch);
      open_note(c, e.pitch, e.level, t);
      break;
    case KeyEvent::kHold:
      if (e.new_patch) take_patch(c, e.patch);
      follow_note(c, e.pitch, e.level, t);
      break;
    case KeyEvent::kDrumRelease:
      close_drum(e.drum(), t);
      break;
    case KeyEvent::kDrumHit: {
      const Drum d = e.drum();
      if (e.released) close_drum(d, t);
      drums_[d].velocity = velocity_for_level(e.level);
      drums_[d].sound = e.sound;
      drum_ons_ |= 1u << d;
      ++song_.notes;
      break;
    }
  }
}

inline void Translation::end_tick(std::int32_t t) {
  // The tick's note-offs are in the song already; then the rest.
  if (!controls_.empty()) {
    song_.events.insert(song_.events.end(), controls_.begin(), controls_.end());
    controls_.clear();
  }
  for (unsigned m = ons_; m != 0; m &= m - 1) {
    const int c = __builtin_ctz(m);
    ch_[c].on_index = song_.events.size();
    emit(event(t, FullEv::kNoteOn, c, ch_[c].note, ch_[c].velocity));
  }
  if (glide_ons_ != 0) mark_glide_ons();
  for (unsigned m = drum_ons_; m != 0; m &= m - 1) {
    const auto d = static_cast<Drum>(__builtin_ctz(m));
    emit(event(t, FullEv::kNoteOn, kDrumChannel, d, drums_[d].velocity, drums_[d].sound));
  }
  ons_ = drum_ons_ = 0;
}

}  // namespace fmquill

#endif  // FMQUILL_MIDI_TRANSLATE_H
