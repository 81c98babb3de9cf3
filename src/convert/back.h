// The way back: a MIDI file to a RIX song the game's player plays. The
// file is read (midi/smf_reader.h), its score arranged for the player
// (rix/arrange.h) with the song's own patches where the bank fmquill
// wrote beside it carries them (sf2/carried.h), the song written, and
// played through AdPlug's player and compared with what it means
// (rix/check.h) before anyone gets it.
#ifndef FMQUILL_CONVERT_BACK_H
#define FMQUILL_CONVERT_BACK_H

#include <cstdint>
#include <string>
#include <vector>

#include "capture/result.h"
#include "rix/arrange.h"

namespace fmquill {

struct BackResult {
  int rc = kLoadFailed;  // kConverted, kNoNotes, kLoadFailed or kOutputFailed
  // Why, on the result line, for a failure: the MIDI file's fault, an
  // output that is not ours to replace, a song the player would play
  // otherwise.
  std::string reason;
  std::int32_t notes = 0;
  std::uint32_t ticks = 0;  // the song's length as the player played it
  bool own_bank = false;    // the patches came from the bank beside the file
  std::uint32_t unreleased = 0;
  Arrangement arrangement;  // its counts; the song itself is not kept

  // What -v adds on standard error, newlines included.
  std::string diagnostic() const;
};

struct Composed {
  BackResult result;
  std::vector<std::uint8_t> rix;  // with kConverted
};

// The result for a MIDI file that cannot be read at all.
BackResult unreadable_midi();

// The song of a MIDI file's bytes, checked on the player; bank, where
// not null, the bytes of the bank beside it.
Composed compose_rix(const std::vector<std::uint8_t>& midi, const std::vector<std::uint8_t>* bank);

// Reads in_path (and the bank beside it) and writes the song at out_path,
// or, where out_path is empty, at rix_path_for(in_path) unless something
// is there already: a file not named is never replaced (after a
// conversion the other way, the game's own song is there).
BackResult compose_rix_file(const std::string& in_path, const std::string& out_path,
                            std::string& written_path);

// An archive's entry named on the command line: "MUS.MKF#7".
struct EntryTarget {
  bool ok = false;
  std::string archive;  // the archive's path
  std::uint32_t number = 0;
};
// target as an archive's path (ending in ".mkf", any case), "#" and an
// entry number; ok false for anything else.
EntryTarget entry_target(const std::string& target);

// The archive written from one in place of entry number where none is
// named: beside it, its name and the number, "MUS-007.MKF".
std::string replaced_archive_path(const std::string& archive, std::uint32_t number);

// Reads in_path (and the bank beside it), composes its song and writes a
// copy of target's archive with the song in place of its entry, at
// out_path, or where that is empty at replaced_archive_path unless
// something is there already. The archive itself is never written, even
// named as the output.
BackResult compose_into_archive(const std::string& in_path, const EntryTarget& target,
                                const std::string& out_path, std::string& written_path);

// The line single-file mode prints for it, newline included.
std::string back_line(const std::string& in_path, const std::string& out_path, const BackResult& r);

}  // namespace fmquill

#endif  // FMQUILL_CONVERT_BACK_H
