// Little-endian fields appended to a buffer of bytes, as RIFF files (a
// SoundFont bank, a WAV file) lay them out.
#ifndef FMQUILL_IO_BYTES_H
#define FMQUILL_IO_BYTES_H

#include <cstdint>
#include <vector>

namespace fmquill {

inline void put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

}  // namespace fmquill

#endif  // FMQUILL_IO_BYTES_H
