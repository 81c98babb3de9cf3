#include "midi/translate.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "capture/full_capture.h"

namespace fmquill {

namespace {

// Every two bytes of a song's event stream play at most one event pair,
// and most pairs key no more than a note's two events: real songs come to
// 0.4-0.8 events a byte, the densest (a note and a bend to its pitch on
// every channel every tick, the benchmark's dense songs) to 1.35. Room
// for one and a half a byte spares those the vector's growing, a copy of
// every event, and a third of its room; past a million the vector grows
// as it needs.
constexpr std::size_t kEventsReservedAtMost = 1 << 20;

}  // namespace

// Under a held key: pitch movement goes out as bend (or, past the bend
// range from the note's name, as a new note), a change of the carrier's
// level as Expression.
void Translation::follow_note(int c, Pitch pitch, int level, std::int32_t t) {
  Channel& ch = ch_[c];
  if (pitch != ch.now) {
    ch.now = pitch;
    const double cents = cents_from(ch.note, pitch);
    if (std::fabs(cents) > kBendRangeCents) {
      close_note(c, t);
      open_note(c, pitch, level, t);
      glide_ons_ |= 1u << c;
      return;
    }
    const int bend = bend_for_cents(cents);
    if (bend != ch.bend) {
      controls_.push_back(event(t, FullEv::kBend, c, bend & 0x7F, bend >> 7));
      ch.bend = bend;
    }
  }
  if (level != ch.tl_now) {
    ch.tl_now = level;
    // Expression only ever lowers a note below its velocity, so a rise
    // above the start level is settled when the note ends (settle_rise);
    // until then each event keeps its steps below the start.
    const int steps = level - ch.tl_start;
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
void Translation::settle_rise(int c) {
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

// The note-ons just emitted on the channels of glide_ons_ went on from a
// glide, not a key press (which the song's beat is found from); rare, so
// they are marked after the fact, out of the way of every other note.
void Translation::mark_glide_ons() {
  for (unsigned m = glide_ons_; m != 0; m &= m - 1) {
    song_.events[ch_[__builtin_ctz(m)].on_index].arg = kGlideNoteOn;
  }
  glide_ons_ = 0;
}

// The number of a patch, numbering it on first use.
int Translation::patch_number(const PatchRegs& regs) {
  const auto [it, added] = patch_numbers_.emplace(regs, static_cast<int>(song_.patches.size()));
  if (added) {
    song_.patches.emplace_back();
    song_.patches.back().regs = regs;
  }
  return it->second;
}

int full_song(SongBytes bytes, FullSong& song) {
  song = FullSong{};
  song.events.reserve(std::min(bytes.size + bytes.size / 2, kEventsReservedAtMost));
  Translation translation(song);
  ChipSong chip;
  const int rc = capture_full_song(bytes, translation, chip);
  if (rc != kConverted) return rc;
  song.drum_sounds = std::move(chip.drum_sounds);
  song.ticks = chip.ticks;
  return kConverted;
}

}  // namespace fmquill
