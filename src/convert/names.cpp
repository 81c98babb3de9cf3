#include "convert/names.h"

#include <cstring>

namespace fmquill {

namespace {

constexpr char kUpperSuffix[] = ".RIX";
constexpr char kLowerSuffix[] = ".rix";
constexpr std::size_t kSuffixBytes = sizeof kUpperSuffix - 1;

// Whether name is longer than suffix and ends in it: a name that is only
// the suffix (".RIX") is no RIX name.
bool ends_with_suffix(const std::string& name, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
}

}  // namespace

bool has_rix_suffix(const std::string& name) {
  return ends_with_suffix(name, kUpperSuffix) || ends_with_suffix(name, kLowerSuffix);
}

std::string strip_rix_suffix(const std::string& name) {
  std::string stem = name;
  if (ends_with_suffix(stem, kUpperSuffix)) stem.resize(stem.size() - kSuffixBytes);
  if (ends_with_suffix(stem, kLowerSuffix)) stem.resize(stem.size() - kSuffixBytes);
  return stem;
}

std::string midi_path_for(const std::string& song_path) {
  return strip_rix_suffix(song_path) + ".mid";
}

std::string bank_path_for(const std::string& midi_path) {
  const std::size_t slash = midi_path.rfind('/');
  const std::size_t dot = midi_path.rfind('.');
  // A dot that begins the name (".mid") starts no suffix.
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const bool has_suffix = dot != std::string::npos && dot > name_start;
  std::string bank = (has_suffix ? midi_path.substr(0, dot) : midi_path) + ".sf2";
  if (bank == midi_path) bank += ".sf2";
  return bank;
}

}  // namespace fmquill
