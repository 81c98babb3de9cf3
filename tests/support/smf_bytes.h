// Small Standard MIDI Files written byte by byte, for the reader's tests
// and the fuzzing seeds: a header, track chunks around bodies given in
// hexadecimal, and a dense file of many notes.
#ifndef FMQUILL_TESTS_SMF_BYTES_H
#define FMQUILL_TESTS_SMF_BYTES_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fmquill::testing {

using Bytes = std::vector<std::uint8_t>;

// "4D 54 68 64" as its bytes; blanks between pairs are optional.
inline Bytes hex_bytes(const std::string& text) {
  Bytes out;
  std::string pair;
  for (const char ch : text) {
    if (ch == ' ') continue;
    pair += ch;
    if (pair.size() == 2) {
      out.push_back(static_cast<std::uint8_t>(std::strtoul(pair.c_str(), nullptr, 16)));
      pair.clear();
    }
  }
  return out;
}

inline void put_be(Bytes& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A chunk: its four letters, its length, its body.
inline Bytes chunk(const char* tag, const Bytes& body) {
  Bytes out(tag, tag + 4);
  put_be(out, static_cast<std::uint32_t>(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The header chunk of a file of format, tracks tracks and division ticks a
// quarter (the raw 16 bits: SMPTE where bit 15 is set).
inline Bytes smf_header(int format, int tracks, int division) {
  Bytes body;
  put_be(body, static_cast<std::uint32_t>(format), 2);
  put_be(body, static_cast<std::uint32_t>(tracks), 2);
  put_be(body, static_cast<std::uint32_t>(division), 2);
  return chunk("MThd", body);
}

// A whole file: the header for bodies.size() tracks, then a track chunk
// around each body (hexadecimal, its End of Track included or not).
inline Bytes smf_file(int format, int division, const std::vector<std::string>& bodies) {
  Bytes out = smf_header(format, static_cast<int>(bodies.size()), division);
  for (const std::string& b : bodies) {
    const Bytes track = chunk("MTrk", hex_bytes(b));
    out.insert(out.end(), track.begin(), track.end());
  }
  return out;
}

// A format-0 file of notes notes on channel 0, each a tick long, one after
// another, in running status (three bytes a note-on or note-off).
inline Bytes dense_smf(std::uint32_t notes) {
  Bytes body = hex_bytes("00 90 3C 40 01 3C 00");
  body.reserve(notes * 6 + 8);
  for (std::uint32_t n = 1; n < notes; ++n) {
    const std::uint8_t key = static_cast<std::uint8_t>(n % 128);
    body.insert(body.end(), {0x00, key, 0x40, 0x01, key, 0x00});
  }
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  Bytes out = smf_header(0, 1, 96);
  const Bytes track = chunk("MTrk", body);
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

}  // namespace fmquill::testing

#endif  // FMQUILL_TESTS_SMF_BYTES_H
