#include "midi/smf.h"

#include <algorithm>
#include <iterator>

namespace fmquill {
namespace smf {

namespace {

constexpr std::size_t kTrackLengthOffset = 18;  // inside the MTrk chunk head

void put_be32(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v >> 24);
  at[1] = static_cast<std::uint8_t>(v >> 16);
  at[2] = static_cast<std::uint8_t>(v >> 8);
  at[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

std::uint8_t* put_header(std::uint8_t* at, std::uint16_t division) {
  // clang-format off
  const std::uint8_t head[kHeaderBytes] = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6,  // header chunk, 6 bytes long
      0, 0,                            // format 0
      0, 1,                            // one track
      static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division & 0xFF),
      'M', 'T', 'r', 'k', 0, 0, 0, 0,  // track chunk, length filled in by finish
  };
  // clang-format on
  return std::copy(head, head + kHeaderBytes, at);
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

std::uint8_t* put_meta(std::uint8_t* at, std::uint8_t type, const std::uint8_t* data,
                       std::uint8_t length) {
  *at++ = 0xFF;
  *at++ = type;
  *at++ = length;
  return std::copy(data, data + length, at);
}

void finish(std::vector<std::uint8_t>& file, std::uint8_t* at, std::uint32_t delta) {
  constexpr std::uint8_t end_of_track[kEndBytes - 1] = {0xFF, 0x2F, 0x00};
  at = put_delta(at, delta);
  at = std::copy(std::begin(end_of_track), std::end(end_of_track), at);
  file.resize(static_cast<std::size_t>(at - file.data()));
  put_be32(file.data() + kTrackLengthOffset,
           static_cast<std::uint32_t>(file.size() - kHeaderBytes));
}

std::uint8_t* put_vlq(std::uint8_t* at, std::uint32_t v) {
  std::uint8_t groups[5];
  int n = 0;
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
