// Writes the General MIDI voices' table, the C++ source of
// src/rix/gm_voices.cpp, to standard output, from a WAD file's GENMIDI
// lump (freedoom's, in Debian's freedoom package):
//
//   gm_voices /usr/share/games/doom/freedoom2.wad
//
// The lump: "#OPL_II#", then 175 instruments of 36 bytes (flags as a
// 16-bit word, bit 0 a fixed note; fine tuning; the fixed note; two
// voices of 16 bytes: the modulator's 20, 60, 80, E0 registers, its KSL
// as 40's bits 6-7 and its output level, C0's feedback and connection,
// the carrier's six bytes, one unused, a 16-bit note offset), then their
// 175 names of 32 bytes. scripts/gm-voices.sh runs it; nothing else
// writes the table. It needs only the C++ library: no part of the core.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kInstruments = 175;
constexpr int kInstrumentBytes = 36;
constexpr int kNameBytes = 32;
constexpr char kMagic[] = "#OPL_II#";
constexpr std::size_t kMagicBytes = 8;

using Bytes = std::vector<std::uint8_t>;

std::uint32_t le32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
int le16s(const Bytes& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | b[at + 1] << 8));
}

// The GENMIDI lump of a WAD file: a 12-byte header (its type, the count
// of lumps, the directory's offset), then directory entries of 16 bytes
// (offset, size, a name of 8 bytes padded with zeros).
bool genmidi_lump(const Bytes& wad, Bytes& lump) {
  if (wad.size() < 12) return false;
  const std::uint32_t lumps = le32(wad, 4);
  const std::uint32_t dir = le32(wad, 8);
  for (std::uint32_t i = 0; i < lumps; ++i) {
    const std::size_t at = dir + 16 * std::size_t{i};
    if (at + 16 > wad.size()) return false;
    const std::string name(reinterpret_cast<const char*>(&wad[at + 8]), 8);
    if (name != std::string("GENMIDI\0", 8)) continue;
    const std::uint32_t pos = le32(wad, at);
    const std::uint32_t size = le32(wad, at + 4);
    if (std::size_t{pos} + size > wad.size()) return false;
    lump.assign(wad.begin() + pos, wad.begin() + pos + size);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s freedoom2.wad > src/rix/gm_voices.cpp\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes g;
  if (!genmidi_lump(wad, g) ||
      g.size() < kMagicBytes + kInstruments * (kInstrumentBytes + kNameBytes) ||
      std::string(g.begin(), g.begin() + kMagicBytes) != kMagic) {
    std::fprintf(stderr, "gm_voices: no GENMIDI lump of 175 instruments in %s\n", argv[1]);
    return 1;
  }
  std::printf(
      "// General MIDI's FM voices: freedoom's GENMIDI lump, the first voice of each\n"
      "// instrument as the chip's registers. Written by scripts/gm-voices.sh\n"
      "// (tools/gm_voices.cpp) from Debian's freedoom package; do not edit.\n"
      "//\n"
      "// The voices are freedoom's, under this notice:\n"
      "//\n"
      "// Copyright (c) 2001-2003 Contributors to the Freedoom project.\n"
      "// All rights reserved.\n"
      "//\n"
      "// Redistribution and use in source and binary forms, with or without\n"
      "// modification, are permitted provided that the following conditions\n"
      "// are met:\n"
      "//\n"
      "//   * Redistributions of source code must retain the above copyright\n"
      "//     notice, this list of conditions and the following disclaimer.\n"
      "//   * Redistributions in binary form must reproduce the above copyright\n"
      "//     notice, this list of conditions and the following disclaimer\n"
      "//     in the documentation and/or other materials provided with the\n"
      "//     distribution.\n"
      "//   * Neither the name of the freedoom project nor the names of its\n"
      "//     contributors may be used to endorse or promote products derived\n"
      "//     from this software without specific prior written permission.\n"
      "//\n"
      "// THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS\n"
      "// \"AS IS\" AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT\n"
      "// LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS\n"
      "// FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE\n"
      "// COPYRIGHT OWNER OR CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT,\n"
      "// INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING,\n"
      "// BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES;\n"
      "// LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER\n"
      "// CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT\n"
      "// LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN\n"
      "// ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE\n"
      "// POSSIBILITY OF SUCH DAMAGE.\n"
      "//\n"
      "// For a list of contributors to the freedoom project, see its CREDITS.\n"
      "// clang-format off\n"
      "#include \"rix/gm_voices.h\"\n\n"
      "namespace fmquill {\n\n"
      "// Each line: the patch (20 mod, car; 40 mod; carrier KSL; 60; 80; E0; C0; BD\n"
      "// depth), the carrier's level, the note offset, the fixed note, the name.\n"
      "const GmVoice kGmVoiceTable[kGmVoices] = {\n");
  for (int i = 0; i < kInstruments; ++i) {
    const std::size_t at = kMagicBytes + std::size_t{kInstrumentBytes} * i;
    const int flags = g[at] | g[at + 1] << 8;
    const int fixed = (flags & 1) != 0 ? g[at + 3] : -1;
    const std::size_t m = at + 4;  // the first voice: modulator, feedback, carrier
    const std::size_t c = m + 7;
    const unsigned patch[12] = {g[m],
                                g[c],
                                unsigned(g[m + 4] & 0xC0) | (g[m + 5] & 0x3F),
                                g[c + 4] & 0xC0u,
                                g[m + 1],
                                g[c + 1],
                                g[m + 2],
                                g[c + 2],
                                g[m + 3] & 3u,
                                g[c + 3] & 3u,
                                g[m + 6] & 0x0Fu,
                                0};
    std::printf("{{");
    for (int b = 0; b < 12; ++b) std::printf("%s0x%02X", b == 0 ? "" : ", ", patch[b]);
    std::string name;
    const std::size_t n =
        kMagicBytes + std::size_t{kInstrumentBytes} * kInstruments + std::size_t{kNameBytes} * i;
    for (std::size_t k = n; k < n + kNameBytes && g[k] != 0; ++k) {
      const char ch = static_cast<char>(g[k]);
      if (ch == '"' || ch == '\\') name += '\\';
      name += ch >= 0x20 && ch < 0x7F ? ch : '?';
    }
    std::printf("}, %d, %d, %d, \"%s\"},  // %s %d\n", g[c + 5] & 0x3F, le16s(g, m + 14), fixed,
                name.c_str(), i < 128 ? "program" : "key", i < 128 ? i : i - 128 + 35);
  }
  std::printf("};\n\n}  // namespace fmquill\n");
  return 0;
}
