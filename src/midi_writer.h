// Standard MIDI File output: one format-0 track from a song's notes.
#ifndef FMQUILL_MIDI_WRITER_H
#define FMQUILL_MIDI_WRITER_H

#include <cstdint>
#include <string>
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

// One note event of the track: kind 0 is a note-on, 1 a note-off.
struct MidiEv {
  std::int32_t tick;
  std::int32_t kind;
  std::int32_t channel;
  std::int32_t note;
};

// Appends the variable-length quantity of value (0 <= value < 2^28) to
// bytes: 7-bit groups, most significant first, bit 7 set on all but the
// last.
void write_vlq(std::vector<std::uint8_t>& bytes, std::int32_t value);

// Writes notes as a Standard MIDI File at path: format 0, one track, 96
// ticks per quarter note at a tempo that makes one tick 1/70 s, one
// program per used channel chosen from its median note.
//
// notes must be non-empty, every note closed, with channel 0-8, note 0-127
// and 0 <= on_tick < off_tick <= 2,000,000; any order.
//
// Returns true once every byte has been written and the file closed.
// Returns false, having written nothing, when the file cannot be opened;
// returns false too when a write or the close fails, after removing the
// partial file if it is a regular file (a device or anything else is left
// alone). An existing file at path is replaced.
bool write_midi_file(const std::string& path, const std::vector<NoteEv>& notes);

// The bytes of the file that write_midi_file writes, built in memory.
std::vector<std::uint8_t> build_midi_file(const std::vector<NoteEv>& notes);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_WRITER_H
