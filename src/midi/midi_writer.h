// The plain Standard MIDI File: one format-0 track from a song's notes.
#ifndef FMQUILL_MIDI_MIDI_WRITER_H
#define FMQUILL_MIDI_MIDI_WRITER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/note_capture.h"
#include "midi/gm.h"

namespace fmquill {

// One note event of the plain track, as the writer orders them: kind 0
// is a note-on, 1 a note-off.
struct MidiEv {
  std::int32_t tick;
  std::int32_t kind;
  std::int32_t channel;
  std::int32_t note;
};

// The velocity of every note of the plain file.
constexpr std::uint8_t kPlainVelocity = 110;

// Appends the variable-length quantity of value (0 <= value < 2^28) to
// bytes, as smf::put_vlq writes it.
void write_vlq(std::vector<std::uint8_t>& bytes, std::int32_t value);

// The bytes of notes as a Standard MIDI File: format 0, one track, 96
// ticks per quarter note at a tempo that makes one tick 1/70 s, one
// program per used channel chosen from its median note.
//
// notes must be non-empty, every note closed, with channel 0-8, note 0-127
// and 0 <= on_tick < off_tick <= 2,000,000; any order.
std::vector<std::uint8_t> build_midi_file(const std::vector<NoteEv>& notes);

// The same file written as the sampler finds the notes, a tick at a time:
// build_midi_file's bytes for the notes the sampler's NoteList would
// have kept, with no list of them and no sorting, since the sampler hands
// them on in the file's order already.
class PlainFileWriter final : public NoteSink {
 public:
  // song_bytes: the size of the song played, from which the file's size
  // is guessed, to be reserved at the start.
  explicit PlainFileWriter(std::size_t song_bytes);

  void notes_at(std::int32_t t, const NoteMark* starts, int start_count, const NoteMark* ends,
                int end_count) override;

  // The notes started so far.
  std::uint32_t notes() const { return notes_; }

  // The finished file, once every note has ended, with at least one note.
  // Call it once: the writer's buffer becomes the file.
  std::vector<std::uint8_t> file();

 private:
  std::vector<std::uint8_t> bytes_;  // room for the head, then the note events
  std::array<NoteHistogram, kChannels> histogram_{};
  std::array<std::uint32_t, kChannels> used_{};
  std::uint32_t notes_ = 0;
  std::int32_t last_tick_ = 0;  // of the last event written
};

// Writes that file at path, replacing any file there. Returns true once
// every byte has been written and the file closed. Returns false, having
// written nothing, when the file cannot be opened; returns false too when
// a write or the close fails, after removing the partial file if it is a
// regular file (a device or anything else is left alone).
bool write_midi_file(const std::string& path, const std::vector<NoteEv>& notes);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_MIDI_WRITER_H
