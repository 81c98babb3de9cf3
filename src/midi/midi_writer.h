// Standard MIDI File output: one format-0 track from a song's notes.
#ifndef FMQUILL_MIDI_WRITER_H
#define FMQUILL_MIDI_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "song.h"

namespace fmquill {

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

// The General MIDI program (the 0-based data byte) for a group of notes
// with this median note number: 32 up to 36, 35 up to 48, 31 above.
std::uint8_t program_for_median(int median);

// Shared by both writers: the file's fixed parts and its safe writing.
namespace track {

// Bytes before the track body: the header chunk and the track chunk's
// head (its length left 0), then the tempo event at delta 0.
constexpr std::size_t kHeaderBytes = 22;
constexpr std::size_t kPreludeBytes = kHeaderBytes + 7;
constexpr std::size_t kEndBytes = 4;

// Writes the header, the track head and the tempo event at at (which has
// room for kPreludeBytes); returns where they end.
std::uint8_t* put_prelude(std::uint8_t* at);

// Writes end-of-track at at, trims file to end there and fills in the
// track length. file must start with the prelude.
void finish(std::vector<std::uint8_t>& file, std::uint8_t* at);

// Writes the variable-length quantity of v at at; returns where it ends.
std::uint8_t* put_vlq(std::uint8_t* at, std::uint32_t v);

// The same for a delta time, most of which fit one byte.
inline std::uint8_t* put_delta(std::uint8_t* at, std::uint32_t v) {
  if (v < 0x80) {
    *at = static_cast<std::uint8_t>(v);
    return at + 1;
  }
  return put_vlq(at, v);
}

// Writes bytes to path, replacing the file there. Returns false, having
// written nothing, when the file cannot be opened; returns false too when
// a write or the close fails, after removing the partial file if it is
// the regular file that was opened.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace track

}  // namespace fmquill

#endif  // FMQUILL_MIDI_WRITER_H
