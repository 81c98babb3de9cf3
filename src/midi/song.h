// The records that pass from the capture to the writers: the notes of
// the plain conversion, and the events, patches and drums of a full one.
#ifndef FMQUILL_MIDI_SONG_H
#define FMQUILL_MIDI_SONG_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chip/registers.h"
#include "midi/gm.h"

namespace fmquill {

// One captured note. channel is the OPL2 channel (0-8) and the MIDI
// channel alike; ticks count player updates (1/70 s each); off_tick is -1
// while the note still sounds.
struct NoteEv {
  std::int32_t channel;
  std::int32_t note;
  std::int32_t on_tick;
  std::int32_t off_tick;
};

inline bool operator==(const NoteEv& a, const NoteEv& b) {
  return a.channel == b.channel && a.note == b.note && a.on_tick == b.on_tick &&
         a.off_tick == b.off_tick;
}

// One note event of the plain track: kind 0 is a note-on, 1 a note-off.
struct MidiEv {
  std::int32_t tick;
  std::int32_t kind;
  std::int32_t channel;
  std::int32_t note;
};

// --- The full conversion -------------------------------------------------

// One event of the full track, in the order it is written. Program
// events carry a patch number (the writer turns it into bank and
// program, once every patch's notes are known); the others carry their
// MIDI data bytes.
struct FullEv {
  enum Kind : std::uint8_t { kNoteOff, kProgram, kControl, kBend, kNoteOn };
  std::int32_t tick;
  Kind kind;
  std::uint8_t channel;
  std::uint8_t a;  // note, controller number; bend: low 7 bits
  std::uint8_t b;  // velocity, controller value; bend: high 7 bits
  // kProgram: the patch number. Expression: the carrier's Total Level
  // steps below the note's start (negative above it), from which the
  // value is worked out again if the note later turns out to rise. A
  // drum's note-on and note-off: its sound (FullSong::drum_sounds); a
  // holds the drum's first General MIDI note, the writer its sound's key.
  std::int32_t arg;
};

struct Patch {
  PatchRegs regs{};
  // Note numbers of every note played with the patch, counted by value:
  // the General MIDI program comes from their median.
  NoteHistogram histogram{};
  std::uint32_t notes = 0;
};

// One sound a drum of rhythm mode made (chip/drums.h says which registers
// make a sound): the drum, and the register file at the first hit that
// sounded so. The five drums share channels 6-8, and the snare, cymbal
// and hi-hat mix the phases of channels 7 and 8, so a tom or bass drum
// retuned changes what the others sound like too.
struct DrumSound {
  int drum = 0;
  // Struck and released inside one tick: the chip renders nothing
  // between the two writes, so the envelope skips its attack and decay
  // and releases from full level, a sound of its own.
  bool flash = false;
  std::array<std::uint8_t, 256> chip{};
};

// A song keeps at most this many sounds, one for every key of the kit;
// a hit of any further sound plays its drum's nearest in pitch.
constexpr std::size_t kMaxDrumSounds = kNoteValues;

// Everything a full conversion found.
struct FullSong {
  std::vector<FullEv> events;  // in track order: tick, then off/control/on
  std::vector<Patch> patches;  // numbered in order of first use
  std::vector<DrumSound> drum_sounds;  // numbered in order of first hit
  std::uint16_t melodic_channels = 0;  // bit c: channel c has a melodic note
  std::uint32_t notes = 0;             // key presses that became notes
  std::uint32_t restrikes = 0;         // of those, pressed again at the same pitch
  std::uint32_t bends = 0;             // pitch-bend events
  std::uint32_t drum_notes = 0;
  std::uint32_t ticks = 0;
};

}  // namespace fmquill

#endif  // FMQUILL_MIDI_SONG_H
