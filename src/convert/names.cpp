/*
 * Works out, by comparing and cutting strings alone, which names are songs, MIDI files or archives
 * and what the files made from them are called. Suffixes are matched as bytes at the end of a
 * name, and a name that is nothing but a suffix does not count. RIX suffixes match in two
 * spellings, the others in any ASCII case. Titles of archive entries are cut from their MIDI file
 * names, so the two agree.
 */
#include "convert/names.h"

#include <cstdio>
#include <cstring>

#include "io/folder.h"

namespace fmquill {

namespace {

constexpr char kUpperSuffix[] = ".RIX";
constexpr char kLowerSuffix[] = ".rix";
constexpr std::size_t kSuffixBytes = sizeof kUpperSuffix - 1;
constexpr char kArchiveSuffix[] = ".mkf";
// has_mkf_suffix and strip_mkf_suffix use kSuffixBytes for ".mkf" as well, so the lengths must
// stay equal.
static_assert(sizeof kArchiveSuffix - 1 == kSuffixBytes, "both suffixes are four bytes");

// Whether name is longer than suffix and ends in it: a name that is only
// the suffix (".RIX") is no RIX name.
bool ends_with_suffix(const std::string& name, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  // The size test comes first because it also keeps the subtraction from wrapping below zero.
  return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool has_rix_suffix(const std::string& name) {
  return ends_with_suffix(name, kUpperSuffix) || ends_with_suffix(name, kLowerSuffix);
}

std::string strip_rix_suffix(const std::string& name) {
  std::string stem = name;
  // The order matters: "a.rix.RIX" loses both suffixes and becomes "a", but "a.RIX.rix" loses only
  // the last and becomes "a.RIX".
  if (ends_with_suffix(stem, kUpperSuffix)) stem.resize(stem.size() - kSuffixBytes);
  if (ends_with_suffix(stem, kLowerSuffix)) stem.resize(stem.size() - kSuffixBytes);
  return stem;
}

bool has_midi_suffix(const std::string& name) {
  for (const char* suffix : {".mid", ".midi"}) {
    const std::size_t n = std::strlen(suffix);
    if (name.size() <= n) continue;
    bool same = true;
    for (std::size_t i = 0; i < n; ++i) same &= lower_ascii(name[name.size() - n + i]) == suffix[i];
    if (same) return true;
  }
  return false;
}

std::string rix_path_for(const std::string& midi_path) {
  // Relies on has_midi_suffix having accepted the path: only the last letter is looked at, and
  // back() needs a non-empty string. "SONG.MIDI" ends in I, so 5 bytes go and "SONG.RIX" results.
  const std::size_t n = lower_ascii(midi_path.back()) == 'i' ? 5 : 4;
  return midi_path.substr(0, midi_path.size() - n) + ".RIX";
}

std::string midi_path_for(const std::string& song_path) {
  return strip_rix_suffix(song_path) + ".mid";
}

std::string bank_path_for(const std::string& midi_path) {
  const std::size_t slash = midi_path.rfind('/');
  const std::size_t dot = midi_path.rfind('.');
  // A dot that begins the name (".mid") starts no suffix.
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // The dot must lie inside the name: in "a.b/song" it is at 1 and the name starts at 4, so the
  // result is "a.b/song.sf2".
  const bool has_suffix = dot != std::string::npos && dot > name_start;
  std::string bank = (has_suffix ? midi_path.substr(0, dot) : midi_path) + ".sf2";
  // A MIDI path of "x.sf2" would map to itself and the bank would share its path; it becomes
  // "x.sf2.sf2".
  if (bank == midi_path) bank += ".sf2";
  return bank;
}

bool has_mkf_suffix(const std::string& name) {
  if (name.size() <= kSuffixBytes) return false;
  // ASCII letters alone change case here: a byte of a UTF-8 name is never
  // one of them, so only ".mkf" in its eight spellings matches.
  const std::size_t at = name.size() - kSuffixBytes;
  for (std::size_t i = 0; i < kSuffixBytes; ++i) {
    if (lower_ascii(name[at + i]) != kArchiveSuffix[i]) return false;
  }
  return true;
}

std::string strip_mkf_suffix(const std::string& name) {
  return has_mkf_suffix(name) ? name.substr(0, name.size() - kSuffixBytes) : name;
}

std::string entry_label(const std::string& archive_path, std::uint32_t number) {
  return archive_path + " #" + std::to_string(number);
}

std::string entry_midi_name(const std::string& stem, std::uint32_t number) {
  // Sixteen bytes just hold the longest case: a dash, ten digits of a 32-bit number, ".mid" and
  // the terminator.
  char digits[16];
  std::snprintf(digits, sizeof digits, "-%03u.mid", static_cast<unsigned>(number));
  return stem + digits;
}

SongTitle song_title(const std::string& song_path) {
  const std::string file = last_name(song_path);
  return SongTitle{strip_rix_suffix(file), file};
}

SongTitle entry_title(const std::string& archive_path, std::uint32_t number) {
  const std::string archive = last_name(archive_path);
  std::string name = entry_midi_name(strip_mkf_suffix(archive), number);
  // entry_midi_name has just added these four bytes, so the cut cannot underflow.
  name.resize(name.size() - 4);  // ".mid"
  return SongTitle{name, entry_label(archive, number)};
}

}  // namespace fmquill
