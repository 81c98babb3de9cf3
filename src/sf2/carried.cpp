/*
 * Writes a song's patches and drum sounds as lines of text under a fixed heading, and reads them
 * back from a bank's bytes. Writer and reader share the heading, the hex digits and the register
 * order of drum_registers, so a change to one side must be made to the other. Reading walks from
 * the RIFF header to the INFO list to its comment, checks the heading, and only then parses the
 * lines, passing over those it cannot read.
 */
#include "sf2/carried.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "io/bytes.h"

namespace fmquill {

namespace {

// Also the mark by which read_carried_patches knows a comment of ours: it compares the whole text,
// line break included, so a bank written with other wording is no longer recognised.
constexpr char kHeading[] =
    "fmquill: the song's FM patches as chip registers, for turning its MIDI file back into a "
    "RIX song\n";

// The registers of channels 6-8 a drum sound is told by, in the order
// the comment lists them.
std::vector<int> drum_registers() {
  // Three channels of two operators with five registers each make 30, then nine channel registers
  // and BD: 40 bytes, or 80 hex digits. Reordering them would keep that length, so get_hex would
  // still accept older banks and their values would land in the wrong registers.
  std::vector<int> regs;
  for (int c = kBassDrumChannel; c <= kTomCymbalChannel; ++c) {
    for (int slot : {modulator_slot(c), carrier_slot(c)}) {
      for (int base : kOperatorBases) regs.push_back(base + slot);
    }
  }
  for (int base : {kRegA0, kRegB0, kRegC0}) {
    for (int c = kBassDrumChannel; c <= kTomCymbalChannel; ++c) regs.push_back(base + c);
  }
  regs.push_back(kRegBD);
  return regs;
}

void put_hex(std::string& out, std::uint8_t b) {
  static const char kDigits[] = "0123456789abcdef";
  out += kDigits[b >> 4];
  out += kDigits[b & 0x0F];
}

// Reads exactly n bytes of hex from word into out.
bool get_hex(const std::string& word, std::uint8_t* out, std::size_t n) {
  if (word.size() != 2 * n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned v = 0;
    for (int k = 0; k < 2; ++k) {
      const char ch = word[2 * i + static_cast<std::size_t>(k)];
      // Lower case only, as put_hex writes it: "3c" gives 3 * 16 + 12 = 60, while "3C" is refused.
      const int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
      // out may be partly filled by now, so callers must drop it on false, as parse does.
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    out[i] = static_cast<std::uint8_t>(v);
  }
  return true;
}

// The body of the first chunk id within [at, end), a list's chunks.
bool find_chunk(const std::uint8_t* data, std::size_t at, std::size_t end, const char* id,
                std::size_t& body, std::size_t& size) {
  while (end - at >= 8) {
    const std::size_t n = le32(data + at + 4);
    if (n > end - at - 8) return false;
    if (std::memcmp(data + at, id, 4) == 0) {
      body = at + 8;
      size = n;
      return true;
    }
    // Chunks are padded to an even length, which their size leaves out: a body of 5 bytes moves on
    // by 8 + 5 + 1 = 14.
    at += 8 + n + (n & 1);
    // The pad of a last odd chunk may lie past end, where end - at in the loop's condition would
    // wrap round to a huge value.
    if (at > end) return false;
  }
  return false;
}

void parse(const std::string& text, CarriedPatches& out) {
  std::istringstream lines(text);
  std::string line;
  const std::vector<int> regs = drum_registers();
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string what, hex;
    words >> what;
    // Other first words, the heading's among them, match neither kind and are passed over.
    if (what == "patch") {
      CarriedPatch p;
      if (words >> p.bank >> p.program >> hex && get_hex(hex, p.regs.data(), p.regs.size())) {
        out.patches.push_back(p);
      }
    } else if (what == "drum") {
      CarriedDrum d;
      int drum = 0, flash = 0;
      std::vector<std::uint8_t> bytes(regs.size());
      // The range is checked while drum is still an int, before it becomes a Drum.
      if (words >> d.key >> drum >> flash >> hex && drum >= 0 && drum < kDrums &&
          get_hex(hex, bytes.data(), bytes.size())) {
        d.drum = static_cast<Drum>(drum);
        d.flash = flash != 0;
        for (std::size_t i = 0; i < regs.size(); ++i) {
          d.chip[static_cast<std::size_t>(regs[i])] = bytes[i];
        }
        out.drums.push_back(d);
      }
    }
  }
}

}  // namespace

const CarriedPatch* CarriedPatches::patch(int bank, int program) const {
  // Several patches may share a preset. The first match is the one plan_zones lets own it, as the
  // lines are in song order.
  for (const CarriedPatch& p : patches) {
    if (p.bank == bank && p.program == program) return &p;
  }
  return nullptr;
}

const CarriedDrum* CarriedPatches::drum(int key) const {
  for (const CarriedDrum& d : drums) {
    if (d.key == key) return &d;
  }
  return nullptr;
}

std::string carried_comment(const FullSong& song, const Plan& plan) {
  std::string out = kHeading;
  const auto fits = [&](const std::string& line) {
    // The 1 leaves room for the closing zero.
    if (out.size() + line.size() + 1 > kMaxCommentBytes) return false;
    out += line;
    return true;
  };
  for (std::size_t i = 0; i < song.patches.size() && i < plan.presets.size(); ++i) {
    std::string line = "patch " + std::to_string(plan.presets[i].bank) + " " +
                       std::to_string(plan.presets[i].program) + " ";
    for (std::uint8_t b : song.patches[i].regs) put_hex(line, b);
    // The first line that does not fit ends the comment, so patches that fill it leave no drums.
    if (!fits(line + "\n")) return out;
  }
  const std::vector<int> regs = drum_registers();
  for (std::size_t i = 0; i < song.drum_sounds.size() && i < plan.drum_keys.size(); ++i) {
    const DrumSound& s = song.drum_sounds[i];
    std::string line = "drum " + std::to_string(plan.drum_keys[i]) + " " +
                       std::to_string(static_cast<int>(s.drum)) + " " + (s.flash ? "1" : "0") + " ";
    // C6-C8 as the chip reads them (an OPL3's output bits above).
    for (int r : regs) {
      const std::uint8_t v = s.chip[static_cast<std::size_t>(r)];
      put_hex(line, r >= kRegC0 && r < kRegC0 + kChannels
                        ? static_cast<std::uint8_t>(v & kFeedbackConnectionBits)
                        : v);
    }
    if (!fits(line + "\n")) return out;
  }
  return out;
}

CarriedBank read_carried_patches(const std::uint8_t* data, std::size_t size) {
  CarriedBank bank;
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "sfbk", 4) != 0) {
    return bank;
  }
  const std::size_t end = std::min<std::size_t>(size, std::size_t{le32(data + 4)} + 8);
  // The INFO list: the first LIST of the body, as the format orders them.
  std::size_t body = 0, n = 0;
  // At least 4 bytes hold the list's type, and the next search, from body + 4, then starts no
  // later than it ends.
  if (!find_chunk(data, 12, end, "LIST", body, n) || n < 4 ||
      std::memcmp(data + body, "INFO", 4) != 0) {
    return bank;
  }
  std::size_t text = 0, length = 0;
  if (!find_chunk(data, body + 4, body + n, "ICMT", text, length)) return bank;
  const char* first = reinterpret_cast<const char*>(data + text);
  // Stops at the closing zero, or takes the whole chunk where there is none.
  const std::string comment(first, std::find(first, first + length, '\0'));
  if (comment.compare(0, sizeof kHeading - 1, kHeading) != 0) return bank;
  parse(comment, bank.carried);
  // Says only that the heading matched: both lists may still be empty.
  bank.ok = true;
  return bank;
}

}  // namespace fmquill
