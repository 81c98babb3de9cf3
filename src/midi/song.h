// A full conversion in MIDI's words: the events of the full track as the
// translation (midi/translate.h) makes them from what the chip did, the
// patches they play, and the drums' sounds; what the plan, the full
// writer, the bank and the piano roll read.
#ifndef FMQUILL_MIDI_SONG_H
#define FMQUILL_MIDI_SONG_H

#include <cstdint>
#include <vector>

#include "capture/key_events.h"
#include "chip/registers.h"
#include "midi/gm.h"

namespace fmquill {

// One event of the full track, in the order it is written, at its player
// tick. Program events carry a patch number (the plan gives it a bank and
// program, once every patch's notes are known); the others carry their
// MIDI data bytes.
struct FullEv {
  enum Kind : std::uint8_t { kNoteOff, kProgram, kControl, kBend, kNoteOn };
  std::int32_t tick;
  Kind kind;
  std::uint8_t channel;
  std::uint8_t a;  // note, controller number; bend: low 7 bits; a drum's note: the Drum
  std::uint8_t b;  // velocity, controller value; bend: high 7 bits
  // kProgram: the patch number. Expression: the carrier's Total Level
  // steps below the note's start (negative above it), from which the
  // value is worked out again if the note later turns out to rise. A
  // drum's note-on and note-off: its sound (FullSong::drum_sounds), which
  // the plan gives a key. A melodic note-on: kGlideNoteOn where the note
  // goes on because the pitch moved past the bend range under the held
  // key, which is no onset of the song's; -1 for a key press.
  std::int32_t arg;

  // A drum's note-on or note-off (channel kDrumChannel): which drum.
  Drum drum() const { return static_cast<Drum>(a); }
};

constexpr std::int32_t kGlideNoteOn = 1;

struct Patch {
  PatchRegs regs{};
  // Note numbers of every note played with the patch, counted by value:
  // the General MIDI program comes from their median.
  NoteHistogram histogram{};
  std::uint32_t notes = 0;
};

struct FullSong {
  std::vector<FullEv> events;          // in track order: tick, then off/control/on
  std::vector<Patch> patches;          // numbered in order of first use
  std::vector<DrumSound> drum_sounds;  // numbered in order of first hit
  std::uint16_t melodic_channels = 0;  // bit c: channel c has a melodic note
  std::uint32_t notes = 0;             // note-ons, drums' included
  std::uint32_t ticks = 0;             // the song's length
};

}  // namespace fmquill

#endif  // FMQUILL_MIDI_SONG_H
