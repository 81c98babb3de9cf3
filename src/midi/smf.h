// Standard MIDI File primitives shared by both writers: status bytes, the
// header and tempo that make one tick 1/70 s, the chunks of a file of
// tracks, variable-length quantities.
#ifndef FMQUILL_MIDI_SMF_H
#define FMQUILL_MIDI_SMF_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fmquill {
namespace smf {

// Channel message status bytes, before the channel is added.
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kPitchBend = 0xE0;

// 96 ticks per quarter note with a quarter of 96/70 s (1,371,429 us, the
// microsecond nearest) makes one MIDI tick the 1/70 s of one player tick,
// so captured tick counts go into the file unchanged.
constexpr std::uint16_t kDivision = 96;
constexpr std::uint32_t kTempoMicros = 1'371'429;

// Bytes before the track body: the header chunk and the track chunk's
// head (its length left 0), then the tempo event at delta 0.
constexpr std::size_t kHeaderBytes = 22;
constexpr std::size_t kPreludeBytes = kHeaderBytes + 7;
constexpr std::size_t kEndBytes = 4;

// Writes the header, the track head and the tempo event that make one
// MIDI tick one player tick at at (which has room for kPreludeBytes);
// returns where they end.
std::uint8_t* put_prelude(std::uint8_t* at);

// Writes the header chunk with division ticks a quarter and the track
// head (room for kHeaderBytes), for a track that sets its own tempo;
// returns where they end.
std::uint8_t* put_header(std::uint8_t* at, std::uint16_t division);

// Appends the header chunk of a format 1 file of tracks tracks, with
// division ticks a quarter, to file.
void append_tracks_header(std::vector<std::uint8_t>& file, std::uint16_t tracks,
                          std::uint16_t division);

// Appends a track chunk to file: the events of body (size bytes), then
// End of Track at end_delta ticks after the last of them.
void append_track(std::vector<std::uint8_t>& file, const std::uint8_t* body, std::size_t size,
                  std::uint32_t end_delta);

// Appends a meta event of text (a track name, say) at delta to body.
void append_text(std::vector<std::uint8_t>& body, std::uint32_t delta, std::uint8_t type,
                 const std::string& text);

// Writes a meta event of length data bytes at at (room for 3 + length);
// returns where it ends.
std::uint8_t* put_meta(std::uint8_t* at, std::uint8_t type, const std::uint8_t* data,
                       std::uint8_t length);

// Writes end-of-track at at, delta ticks after the last event, trims
// file to end there and fills in the track length. file must start with
// the prelude and have room for the delta.
void finish(std::vector<std::uint8_t>& file, std::uint8_t* at, std::uint32_t delta = 0);

// Writes the variable-length quantity of v (below 2^28) at at: 7-bit
// groups, most significant first, bit 7 set on all but the last. Returns
// where it ends.
std::uint8_t* put_vlq(std::uint8_t* at, std::uint32_t v);

// The same for a delta time, most of which fit one byte.
inline std::uint8_t* put_delta(std::uint8_t* at, std::uint32_t v) {
  if (v < 0x80) {
    *at = static_cast<std::uint8_t>(v);
    return at + 1;
  }
  return put_vlq(at, v);
}

// Writes a three-byte channel message at at; returns where it ends.
inline std::uint8_t* put3(std::uint8_t* at, int status, int a, int b) {
  at[0] = static_cast<std::uint8_t>(status);
  at[1] = static_cast<std::uint8_t>(a);
  at[2] = static_cast<std::uint8_t>(b);
  return at + 3;
}

}  // namespace smf
}  // namespace fmquill

#endif  // FMQUILL_MIDI_SMF_H
