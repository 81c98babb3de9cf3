// The lines that tell what became of a song, as the command line prints
// them and the page shows them: one for a file converted on its own, one
// for each file of a folder or entry of an archive, the summary that ends
// both, and what is wrong with a folder or an archive that names no
// entries.
#ifndef FMQUILL_CONVERT_LINES_H
#define FMQUILL_CONVERT_LINES_H

#include <cstdint>
#include <string>

#include "convert/archive.h"
#include "convert/convert.h"
#include "midi/smf_reader.h"

namespace fmquill {

// The line single-file mode prints for the conversion of in_path into
// out_path with result rc and note_count notes, newline included.
std::string result_line(const std::string& in_path, const std::string& out_path, int rc,
                        std::int32_t note_count, Mode mode);

// The line folder mode prints for one of its files, the same way.
std::string folder_line(const std::string& in_path, const std::string& out_path, int rc,
                        std::int32_t note_count, Mode mode);

// The line that ends folder mode: how many files were converted, had no
// notes and failed, and where the files went.
std::string summary_line(int converted, int empty, int failed, const std::string& out_dir);

// How the songs of a folder or an archive fared, for its summary line.
struct Tally {
  int converted = 0;
  int empty = 0;
  int failed = 0;

  // Counts a song whose conversion gave result code rc.
  void count(int rc) {
    if (rc == kConverted) {
      ++converted;
    } else if (rc == kNoNotes) {
      ++empty;
    } else {
      ++failed;
    }
  }
};

// The line for a folder at path that cannot be listed (it is missing, or
// no folder), newline included.
std::string folder_unlisted_line(const std::string& path);

// The line for an archive at path that cannot be read (it is missing, or
// no regular file), newline included.
std::string archive_unreadable_line(const std::string& path);

// The line for the archive at path whose index names no entries, for
// index.fault other than IndexFault::kNone, newline included.
std::string archive_fault_line(const std::string& path, const ArchiveIndex& index);

// The line for an entry that cannot be played, for entry.fault other than
// EntryFault::kNone and kEmpty: folder mode's line of a file that failed
// to load, with the reason. label names the entry (entry_label).
std::string entry_fault_line(const std::string& label, const ArchiveEntry& entry,
                             const ArchiveIndex& index);

// Why the MIDI file read as file cannot be read, in a few words naming the
// byte where it was found ("不是 MIDI 檔（開頭不是 MThd）"), for the line
// that reports it; empty for a file read without a fault.
std::string midi_fault_text(const MidiFile& file);

// printf's formatting into a string, as these lines are made: for the
// caller's own texts.
__attribute__((format(__printf__, 1, 2))) std::string format_text(const char* fmt, ...);

}  // namespace fmquill

#endif  // FMQUILL_CONVERT_LINES_H
