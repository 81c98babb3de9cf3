// The rules on names: which files are RIX songs or archives of them, and
// what the files made from a song are called. The command line, the page
// and its C glue all ask here.
#ifndef FMQUILL_CONVERT_NAMES_H
#define FMQUILL_CONVERT_NAMES_H

#include <cstdint>
#include <string>

#include "midi/full_writer.h"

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

// Whether name ends in ".mid" or ".midi" in any case (and is longer than
// the suffix): a MIDI file, which becomes a RIX song.
bool has_midi_suffix(const std::string& name);

// The RIX song's name beside a MIDI file: ".RIX" in place of its suffix.
std::string rix_path_for(const std::string& midi_path);

// Whether name (longer than 4 bytes) ends in ".mkf" in any case, as the
// games name their archives of songs (MUS.MKF); the RIX player itself
// reads any such name as an archive.
bool has_mkf_suffix(const std::string& name);

// name without a trailing ".mkf" in any case, removed only while the name
// is longer than 4 bytes.
std::string strip_mkf_suffix(const std::string& name);

// How the lines name entry number of the archive at archive_path:
// "MUS.MKF #7".
std::string entry_label(const std::string& archive_path, std::uint32_t number);

// The MIDI file of entry number of an archive whose name without its
// suffix is stem: "MUS-007.mid", the number given at least three digits
// so that the files of an archive list in the order of its index.
std::string entry_midi_name(const std::string& stem, std::uint32_t number);

// What a full file says of the song at song_path: its name without the
// folders and the RIX suffix, from that file ("RI051", "RI051.RIX").
SongTitle song_title(const std::string& song_path);

// The same for entry number of the archive at archive_path: the name of
// its MIDI file without ".mid", from the archive's entry ("MUS-007",
// "MUS.MKF #7").
SongTitle entry_title(const std::string& archive_path, std::uint32_t number);

}  // namespace fmquill

#endif  // FMQUILL_CONVERT_NAMES_H
