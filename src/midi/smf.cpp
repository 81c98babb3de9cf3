/*
 * Writes the bytes of Standard MIDI Files in one of two ways. A single-track file is built through
 * a moving pointer: put_prelude or put_header first, then events, then finish, which cuts the
 * buffer to size and fills in the track length left at 0. A file of several tracks grows a vector
 * instead: append_tracks_header, then append_track with each complete body. The pointer writers
 * check no bounds, so the caller must provide the room.
 */
#include "midi/smf.h"

#include <algorithm>
#include <iterator>

namespace fmquill {
namespace smf {

namespace {

// The 14 bytes of the header chunk and the four letters of the track head come before it.
constexpr std::size_t kTrackLengthOffset = 18;  // inside the MTrk chunk head

// MIDI files store numbers with the highest byte first, whatever the machine's own order.
void put_be32(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v >> 24);
  at[1] = static_cast<std::uint8_t>(v >> 16);
  at[2] = static_cast<std::uint8_t>(v >> 8);
  at[3] = static_cast<std::uint8_t>(v);
}

constexpr std::size_t kHeaderChunkBytes = 14;
constexpr std::uint8_t kTrackHead[] = {'M', 'T', 'r', 'k'};
constexpr std::uint8_t kEndOfTrack[] = {0xFF, 0x2F, 0x00};

std::uint8_t* put_header_chunk(std::uint8_t* at, std::uint16_t format, std::uint16_t tracks,
                               std::uint16_t division) {
  // clang-format off
  const std::uint8_t head[kHeaderChunkBytes] = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6,  // header chunk, 6 bytes long
      0, static_cast<std::uint8_t>(format),
      static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks & 0xFF),
      static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division & 0xFF),
  };
  // clang-format on
  return std::copy(head, head + kHeaderChunkBytes, at);
}

}  // namespace

std::uint8_t* put_header(std::uint8_t* at, std::uint16_t division) {
  // Format 0, which holds exactly one track.
  at = put_header_chunk(at, 0, 1, division);
  at = std::copy(kTrackHead, kTrackHead + 4, at);
  return std::fill_n(at, 4, 0);  // the track's length, filled in by finish
}

void append_tracks_header(std::vector<std::uint8_t>& file, std::uint16_t tracks,
                          std::uint16_t division) {
  const std::size_t at = file.size();
  file.resize(at + kHeaderChunkBytes);
  put_header_chunk(file.data() + at, 1, tracks, division);
}

void append_track(std::vector<std::uint8_t>& file, const std::uint8_t* body, std::size_t size,
                  std::uint32_t end_delta) {
  std::uint8_t delta[5];
  const std::size_t delta_bytes = static_cast<std::size_t>(put_vlq(delta, end_delta) - delta);
  // The length counts End of Track and its delta as well: an empty body with end_delta 0 gives 0 +
  // 1 + 3 = 4.
  const std::size_t length = size + delta_bytes + sizeof kEndOfTrack;
  const std::size_t at = file.size();
  file.resize(at + 8);
  std::copy(kTrackHead, kTrackHead + 4, file.data() + at);
  put_be32(file.data() + at + 4, static_cast<std::uint32_t>(length));
  file.insert(file.end(), body, body + size);
  file.insert(file.end(), delta, delta + delta_bytes);
  file.insert(file.end(), kEndOfTrack, kEndOfTrack + sizeof kEndOfTrack);
}

void append_text(std::vector<std::uint8_t>& body, std::uint32_t delta, std::uint8_t type,
                 const std::string& text) {
  // Room for 0xFF and the type, and for two quantities of at most five bytes each.
  std::uint8_t head[2 + 5 + 5];
  std::uint8_t* at = put_vlq(head, delta);
  *at++ = 0xFF;
  *at++ = type;
  at = put_vlq(at, static_cast<std::uint32_t>(text.size()));
  body.insert(body.end(), head, at);
  body.insert(body.end(), text.begin(), text.end());
}

std::uint8_t* put_prelude(std::uint8_t* at) {
  // Delta 0, meta event 51 (tempo) of 3 bytes, big-endian microseconds.
  // clang-format off
  constexpr std::uint8_t tempo[7] = {0x00, 0xFF, 0x51, 0x03,
                                     kTempoMicros >> 16 & 0xFF, kTempoMicros >> 8 & 0xFF,
                                     kTempoMicros & 0xFF};
  // clang-format on
  at = put_header(at, kDivision);
  return std::copy(tempo, tempo + 7, at);
}

// The length goes out as one byte, which is a complete quantity only below 128.
std::uint8_t* put_meta(std::uint8_t* at, std::uint8_t type, const std::uint8_t* data,
                       std::uint8_t length) {
  *at++ = 0xFF;
  *at++ = type;
  *at++ = length;
  return std::copy(data, data + length, at);
}

void finish(std::vector<std::uint8_t>& file, std::uint8_t* at, std::uint32_t delta) {
  at = put_delta(at, delta);
  at = std::copy(kEndOfTrack, kEndOfTrack + sizeof kEndOfTrack, at);
  // at points into file's own buffer, so it is turned into a size here, after the last write
  // through it.
  file.resize(static_cast<std::size_t>(at - file.data()));
  // The length leaves out the header chunk and the track head itself, kHeaderBytes together.
  put_be32(file.data() + kTrackLengthOffset,
           static_cast<std::uint32_t>(file.size() - kHeaderBytes));
}

std::uint8_t* put_vlq(std::uint8_t* at, std::uint32_t v) {
  // Five groups of seven bits hold any 32-bit value.
  std::uint8_t groups[5];
  int n = 0;
  // Runs at least once, so 0 still gives one byte. Groups come out lowest first and are written
  // back in reverse: 200 splits into 72 and 1, and becomes 0x81 0x48.
  do {
    groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n > 1) *at++ = static_cast<std::uint8_t>(groups[--n] | 0x80);
  *at++ = groups[0];
  return at;
}

}  // namespace smf
}  // namespace fmquill
