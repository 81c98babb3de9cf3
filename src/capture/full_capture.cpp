#include "capture/full_capture.h"

#include <algorithm>
#include <cmath>

#include "midi/gm.h"

namespace fmquill {

namespace {

FullEv event(std::int32_t t, FullEv::Kind kind, int channel, int a, int b, int arg = -1) {
  return FullEv{t,
                kind,
                static_cast<std::uint8_t>(channel),
                static_cast<std::uint8_t>(a),
                static_cast<std::uint8_t>(b),
                arg};
}

int carrier_level(const std::uint8_t* regs, int c) {
  return total_level(regs[kRegLevel + carrier_slot(c)]);
}

}  // namespace

void FullCapture::sample(const std::uint8_t* regs, const WatchingTap::Touched& touched,
                         std::int32_t t) {
  const unsigned look = touched.channels | pending_;
  if (look == 0) return;
  pending_ = 0;
  patch_stale_ |= touched.patches;
  for (unsigned m = look & kAllChannels; m != 0; m &= m - 1) {
    const int c = __builtin_ctz(m);
    sample_channel(c, regs, (touched.pressed >> c & 1) != 0, (touched.released >> c & 1) != 0, t);
  }
  // A held drum is looked at too when its channels are written: a new
  // pitch there retunes it.
  if ((look & kTouchedRhythm) != 0 || (held_drums_ != 0 && (look & kRhythmChannels) != 0)) {
    sample_drums(regs, touched, t);
  }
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
  if (glide_ons_ != 0) mark_glide_ons(t);
  for (unsigned m = drum_ons_; m != 0; m &= m - 1) {
    const int d = __builtin_ctz(m);
    emit(event(t, FullEv::kNoteOn, kDrumChannel, kDrumNotes[d], drums_[d].velocity,
               drums_[d].sound));
  }
  ons_ = drum_ons_ = 0;
}

// A note starts when the key is down after the tick and was up before it
// or went up and down again during it; it ends at the first tick in which
// the key went up. A press and release inside one tick still sounded on
// the chip, so it becomes a note of one tick.
void FullCapture::sample_channel(int c, const std::uint8_t* regs, bool pressed, bool released,
                                 std::int32_t t) {
  Channel& ch = ch_[c];
  const bool drums_here = c >= kFirstRhythmChannel && rhythm_mode(regs[kRegBD]);
  const bool down = key_down(regs[kRegB0 + c]) && !drums_here;
  pressed = pressed && !drums_here;

  bool restrike = false;
  if (ch.close_next) {
    close_note(c, t);
    ch.close_next = false;
  }
  if (ch.open && (released || !down)) {
    restrike = down;
    close_note(c, t);
  }
  if (down) {
    if (ch.open) {
      follow_note(c, regs, t);
    } else {
      open_note(c, regs, t, restrike);
    }
  } else if (pressed) {
    open_note(c, regs, t, restrike);
    ch.close_next = true;
    pending_ |= 1u << c;
  }
}

// The note-ons of tick t on channels of glide_ons_ went on from a glide,
// not a key press; rare, so the tick's note-ons are looked at again.
void FullCapture::mark_glide_ons(std::int32_t t) {
  for (auto ev = song_.events.rbegin();
       ev != song_.events.rend() && ev->kind == FullEv::kNoteOn && ev->tick == t; ++ev) {
    if ((glide_ons_ >> ev->channel & 1) != 0) ev->arg = kGlideNoteOn;
  }
  glide_ons_ = 0;
}

void FullCapture::open_note(int c, const std::uint8_t* regs, std::int32_t t, bool restrike) {
  Channel& ch = ch_[c];
  const std::uint8_t previous = ch.note;
  ch.a0 = regs[kRegA0 + c];
  ch.b0 = regs[kRegB0 + c];
  ch.pitch = pitch_bits(ch.a0, ch.b0);
  ch.note = static_cast<std::uint8_t>(note_number_(ch.a0, ch.b0));
  ch.tl_start = ch.tl_now = carrier_level(regs, c);
  ch.open = true;

  // A channel keeps its patch until its patch registers are written.
  const int patch = (patch_stale_ >> c & 1) != 0 ? patch_of(c, regs) : ch.patch;
  Patch& p = song_.patches[static_cast<std::size_t>(patch)];
  ++p.histogram[ch.note];
  ++p.notes;

  if (patch != ch.program) {
    controls_.push_back(event(t, FullEv::kProgram, c, 0, 0, patch));
    ch.program = patch;
  }
  if (ch.expression != kExpressionFull) {
    controls_.push_back(event(t, FullEv::kControl, c, kControlExpression, kExpressionFull, 0));
    ch.expression = kExpressionFull;
  }
  ch.expression_key = kExpressionFull;
  ch.rise = 0;
  if (ch.bend != kBendCentre) {
    controls_.push_back(event(t, FullEv::kBend, c, kBendCentre & 0x7F, kBendCentre >> 7));
    ch.bend = kBendCentre;
  }
  ch.velocity = velocity_for_level(ch.tl_start);
  ons_ |= 1u << c;
  song_.melodic_channels = static_cast<std::uint16_t>(song_.melodic_channels | 1u << c);
  ++song_.notes;
  if (restrike && ch.note == previous) ++song_.restrikes;
}

// Under a held key: pitch movement goes out as bend (or, past the bend
// range, as a new note), a change of the carrier's level as Expression.
void FullCapture::follow_note(int c, const std::uint8_t* regs, std::int32_t t) {
  Channel& ch = ch_[c];
  const int a0 = regs[kRegA0 + c];
  const int b0 = regs[kRegB0 + c];
  const int pitch = pitch_bits(a0, b0);
  if (pitch != ch.pitch) {
    ch.pitch = pitch;
    const double cents = cents_between(ch.a0, ch.b0, a0, b0);
    if (std::fabs(cents) > kBendRangeCents) {
      close_note(c, t);
      open_note(c, regs, t, false);
      glide_ons_ |= 1u << c;
      return;
    }
    const int bend = bend_for_cents(cents);
    if (bend != ch.bend) {
      controls_.push_back(event(t, FullEv::kBend, c, bend & 0x7F, bend >> 7));
      ch.bend = bend;
      ++song_.bends;
    }
  }
  const int tl = carrier_level(regs, c);
  if (tl != ch.tl_now) {
    ch.tl_now = tl;
    // Expression only ever lowers a note below its velocity, so a rise
    // above the start level is settled when the note ends (settle_rise);
    // until then each event keeps its steps below the start.
    const int steps = tl - ch.tl_start;
    const int expression = steps <= 0 ? kExpressionFull : expression_for_steps(steps);
    const int key = steps < 0 ? steps - kExpressionFull : expression;
    if (steps < 0) ch.rise = std::max(ch.rise, -steps);
    if (key != ch.expression_key) {
      controls_.push_back(event(t, FullEv::kControl, c, kControlExpression, expression, steps));
      ch.expression = expression;
      ch.expression_key = key;
    }
  }
}

// A note whose level rose above its start: its velocity becomes the
// loudest level it reached, an Expression before it lowers it to where it
// started, and each Expression during it is taken from the new velocity.
void FullCapture::settle_rise(int c) {
  Channel& ch = ch_[c];
  const int rise = ch.rise;
  ch.rise = 0;
  FullEv& on = song_.events[ch.on_index];
  on.b = velocity_for_level(ch.tl_start - rise);
  for (std::size_t i = ch.on_index + 1; i < song_.events.size(); ++i) {
    FullEv& ev = song_.events[i];
    if (ev.channel == c && ev.kind == FullEv::kControl && ev.a == kControlExpression) {
      ev.b = expression_for_steps(ev.arg + rise);
      ch.expression = ev.b;
    }
  }
  const FullEv first =
      event(on.tick, FullEv::kControl, c, kControlExpression, expression_for_steps(rise), rise);
  // The Expression that opened the note, if any, is the one to change.
  if (ch.on_index > 0) {
    FullEv& before = song_.events[ch.on_index - 1];
    if (before.tick == on.tick && before.channel == c && before.kind == FullEv::kControl &&
        before.a == kControlExpression) {
      before = first;
      return;
    }
  }
  const std::size_t at = ch.on_index;
  song_.events.insert(song_.events.begin() + static_cast<std::ptrdiff_t>(at), first);
  for (Channel& other : ch_) {
    if (other.on_index >= at) ++other.on_index;
  }
}

// The channel's patch number, numbering a new patch on first use. A song
// that loads its instruments once pays for the lookup once per channel.
int FullCapture::patch_of(int c, const std::uint8_t* regs) {
  Channel& ch = ch_[c];
  patch_stale_ &= ~(1u << c);
  const PatchRegs p = patch_of_channel(regs, c);
  if (ch.patch >= 0 && p == ch.regs_cache) return ch.patch;
  const auto [it, added] = patch_numbers_.emplace(p, static_cast<int>(song_.patches.size()));
  if (added) {
    song_.patches.emplace_back();
    song_.patches.back().regs = p;
  }
  ch.regs_cache = p;
  ch.patch = it->second;
  return ch.patch;
}

void FullCapture::sample_drums(const std::uint8_t* regs, const WatchingTap::Touched& touched,
                               std::int32_t t) {
  const unsigned keys = static_cast<unsigned>(drum_keys(regs[kRegBD]));
  for (int d = 0; d < kDrums; ++d) {
    Drum& drum = drums_[d];
    const unsigned bit = drum_bit(d);
    const bool down = (keys & bit) != 0;
    const bool pressed = (touched.drums_pressed & bit) != 0;
    const bool released = (touched.drums_released & bit) != 0;
    const auto off = [&] {
      emit(event(t, FullEv::kNoteOff, kDrumChannel, kDrumNotes[d], 0, drum.sound));
      drum.open = false;
    };
    if (drum.close_next) {
      off();
      drum.close_next = false;
    }
    if (drum.open && (released || !down)) off();
    DrumSoundRegs sound = drum.regs;
    if (drum.open) {
      // A drum that holds its level (EG type set) and is retuned under
      // its key sounds the new sound from here; a falling one keeps its
      // tail, which a new note would strike again.
      if (!eg_sustains(regs[kRegCharacter + drum_slot(d)])) continue;
      sound = drum_sound_regs(regs, d);
      if (sound == drum.regs) continue;
      off();
    } else if (down || pressed) {
      sound = drum_sound_regs(regs, d);
    } else {
      continue;
    }

    drum.velocity = velocity_for_level(total_level(regs[kRegLevel + drum_slot(d)]));
    drum.regs = sound;
    drum.sound = sound_of(d, sound, !down, regs);
    drum_ons_ |= 1u << d;
    drum.open = true;
    ++song_.notes;
    ++song_.drum_notes;
    if (!down) {
      drum.close_next = true;
      pending_ |= kTouchedRhythm;
    }
  }
  held_drums_ = 0;
  for (int d = 0; d < kDrums; ++d) {
    if (drums_[d].open && !drums_[d].close_next) held_drums_ |= 1u << d;
  }
}

// The number of drum d's sound (its registers in regs, and whether it was
// released in the tick it was struck in), numbering a new one on first hit
// while the song has room for it; room is kept for the first sound of
// every drum not heard yet. Past that, the drum's sound nearest in pitch.
int FullCapture::sound_of(int d, const DrumSoundRegs& regs_key, bool flash,
                          const std::uint8_t* regs) {
  std::map<std::pair<DrumSoundRegs, bool>, int>& numbers = sound_numbers_[d];
  const std::pair<DrumSoundRegs, bool> key{regs_key, flash};
  const auto it = numbers.find(key);
  if (it != numbers.end()) return it->second;
  std::vector<DrumSound>& sounds = song_.drum_sounds;
  std::size_t unheard = 0;
  for (int e = 0; e < kDrums; ++e) unheard += e != d && sound_numbers_[e].empty() ? 1 : 0;
  if (sounds.size() + unheard < kMaxDrumSounds) {
    const int n = static_cast<int>(sounds.size());
    sounds.emplace_back();
    sounds.back().drum = d;
    sounds.back().flash = flash;
    std::copy(regs, regs + sounds.back().chip.size(), sounds.back().chip.begin());
    numbers.emplace(key, n);
    return n;
  }
  const double hz = drum_pitch_hz(regs, d);
  int best = -1;
  double best_gap = HUGE_VAL;
  for (const auto& [other, n] : numbers) {
    const double gap =
        std::fabs(drum_pitch_hz(sounds[static_cast<std::size_t>(n)].chip.data(), d) - hz);
    if (gap < best_gap || (gap == best_gap && n < best)) {
      best = n;
      best_gap = gap;
    }
  }
  return best;
}

void FullCapture::finish(std::int32_t t) {
  for (int c = 0; c < kChannels; ++c) {
    if (ch_[c].open) close_note(c, t);
  }
  for (int d = 0; d < kDrums; ++d) {
    if (drums_[d].open) {
      emit(event(t, FullEv::kNoteOff, kDrumChannel, kDrumNotes[d], 0, drums_[d].sound));
      drums_[d].open = false;
    }
  }
  song_.ticks = static_cast<std::uint32_t>(t);
}

}  // namespace fmquill
