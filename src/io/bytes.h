// Little-endian fields appended to a buffer of bytes and read back, as
// RIFF files (a SoundFont bank, a WAV file) and the games' archives lay
// them out.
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

// The 32-bit field at p.
inline std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

}  // namespace fmquill

#endif  // FMQUILL_IO_BYTES_H
