// The rules on names: which files are RIX songs, and what the files made
// from a song are called. The command line, the page and its C glue all
// ask here.
#ifndef FMQUILL_CONVERT_NAMES_H
#define FMQUILL_CONVERT_NAMES_H

#include <string>

namespace fmquill {

// Whether name (longer than 4 bytes) ends in exactly ".RIX" or ".rix".
bool has_rix_suffix(const std::string& name);

// name without a trailing ".RIX", then without a trailing ".rix", each
// removed at most once and only while the name is longer than 4 bytes.
std::string strip_rix_suffix(const std::string& name);

// The MIDI file's name beside a song: ".mid" in place of its RIX suffix.
std::string midi_path_for(const std::string& song_path);

// The bank's path beside a MIDI file: ".sf2" in place of the name's
// suffix (x.mid -> x.sf2), or added where the name has none; never the
// MIDI file's own path.
std::string bank_path_for(const std::string& midi_path);

}  // namespace fmquill

#endif  // FMQUILL_CONVERT_NAMES_H
