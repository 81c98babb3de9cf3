// The records that pass between the capture and the writers: the notes of
// the plain conversion, and the events, patches and drums of a full one.
#ifndef FMQUILL_SONG_H
#define FMQUILL_SONG_H

#include <array>
#include <cstdint>
#include <vector>

namespace fmquill {

// The nine melodic channels of one OPL2 chip, 0-8; OPL2 channel c plays
// on MIDI channel c.
constexpr int kChannels = 9;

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

// General MIDI's percussion channel, where the rhythm-mode drums play.
constexpr int kDrumChannel = 9;

// The five rhythm voices of the OPL2, in the order of their bits in BD
// from bit 4 down: bass drum, snare, tom, cymbal, hi-hat.
constexpr int kDrums = 5;

// One event of the full track, in the order it is written. Program
// events carry a patch number (the writer turns it into bank and
// program, once every patch's notes are known); the others carry their
// MIDI data bytes.
struct FullEv {
  enum Kind : std::uint8_t { kNoteOff, kProgram, kControl, kBend, kNoteOn };
  std::int32_t tick;
  Kind kind;
  std::uint8_t channel;
  std::uint8_t a;      // note, controller number; bend: low 7 bits
  std::uint8_t b;      // velocity, controller value; bend: high 7 bits
  std::int32_t patch;  // kProgram: the patch; Expression: carrier steps below the note's start
};

// A patch: what the chip uses for a channel's sound besides the carrier's
// level and the pitch, as the bytes of its registers (masked to the bits
// the chip reads):
//   0-1   20 of modulator, carrier   AM, vibrato, EG type, KSR, MULT
//   2     40 of the modulator        KSL and Total Level
//   3     40 of the carrier          KSL only (bits 6-7)
//   4-5   60                         attack, decay
//   6-7   80                         sustain level, release
//   8-9   E0                         wave select (bits 0-1)
//   10    C0                         feedback, connection (bits 0-3)
//   11    BD                         tremolo and vibrato depth (bits 6-7)
using PatchRegs = std::array<std::uint8_t, 12>;

namespace patch_byte {
constexpr int kChar = 0;  // +0 modulator, +1 carrier
constexpr int kModLevel = 2;
constexpr int kCarKsl = 3;
constexpr int kAttackDecay = 4;
constexpr int kSustainRelease = 6;
constexpr int kWave = 8;
constexpr int kFeedbackConnection = 10;
constexpr int kDepth = 11;
}  // namespace patch_byte

struct Patch {
  PatchRegs regs;
  // Note numbers of every note played with the patch, counted by value:
  // the General MIDI program comes from their median.
  std::array<std::uint32_t, 128> histogram{};
  std::uint32_t notes = 0;
};

// What a drum of rhythm mode sounds with: the registers of the one
// operator that sounds it (both of channel 6's for the bass drum), as at
// its first hit.
struct DrumVoice {
  bool used = false;
  bool tuned = false;  // struck with a pitch on the channels it sounds from
  // The register file when the drum was first struck, or first struck
  // tuned: the five drums share channels 6-8, and the snare, cymbal and
  // hi-hat mix the phases of channels 7 and 8, so the sound depends on
  // all of them, and a drum struck before its channels get a pitch is
  // silent.
  std::array<std::uint8_t, 256> chip{};
};

// Everything a full conversion found.
struct FullSong {
  std::vector<FullEv> events;  // in track order: tick, then off/control/on
  std::vector<Patch> patches;  // numbered in order of first use
  std::array<DrumVoice, kDrums> drums{};
  std::uint16_t melodic_channels = 0;  // bit c: channel c has a melodic note
  std::uint32_t notes = 0;             // key presses that became notes
  std::uint32_t restrikes = 0;         // of those, pressed again at the same pitch
  std::uint32_t bends = 0;             // pitch-bend events
  std::uint32_t drum_notes = 0;
  std::uint32_t ticks = 0;
};

}  // namespace fmquill

#endif  // FMQUILL_SONG_H
