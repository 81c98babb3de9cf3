// A batch: the songs of a folder or the entries of an archive converted
// one after another into one output folder, as the command line's folder
// and archive modes run them and the page runs an archive. The runner
// decides the folder, converts each song, counts how they fared and hands
// every line, as it is made, to the caller's sink; it prints nothing.
#ifndef FMQUILL_CONVERT_BATCH_H
#define FMQUILL_CONVERT_BATCH_H

#include <cstdint>
#include <functional>
#include <string>

#include "capture/play.h"
#include "convert/convert.h"

namespace fmquill {

// The exit status a batch ends with.
constexpr int kBatchOk = 0;       // no song failed
constexpr int kBatchFailed = 1;   // at least one song failed
constexpr int kBatchNoSongs = 4;  // the folder cannot be listed; the archive cannot be
                                  // read, or its index names no songs

// What becomes of the files a batch makes.
enum class BatchOutput {
  kFiles,   // written into the output folder, which is made if needed
  kMemory,  // kept in each song's conversion, with the roll's notes; no folder made
};

struct BatchSettings {
  Mode mode = Mode::kPlain;
  BatchOutput output = BatchOutput::kFiles;
  // The output folder asked for; when empty, the one beside the input:
  // the folder's name, or the archive's without its suffix, then "-mid".
  std::string out_dir;
  ConvertOptions options;  // for every song's conversion
};

// One song of a batch, once converted (or found unplayable).
struct BatchSong {
  std::string label;      // as its line names it: the file's path, or "MUS.MKF #7"
  std::string midi_path;  // its MIDI file in the output folder; a bank goes beside it
  Converted converted;    // what it made; with BatchOutput::kFiles, the result of writing it
  // An archive's entry that was played: where its song lies in the archive.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// Takes each line of a batch as it is made, newline included, with the
// song it tells of, which the sink may move from; nullptr for the lines of
// the batch itself: the summary, or the one line of a folder or archive
// that names no songs.
using BatchSink = std::function<void(const std::string& line, BatchSong* song)>;

// Folder mode: every RIX entry of in_dir (by name alone, in byte order of
// the names, not recursively), each converted as a file of its own.
// Returns the exit status.
int convert_folder(const std::string& in_dir, const BatchSettings& settings, const BatchSink& sink);

// Archive mode on the archive of songs at path (convert/archive.h),
// read whole first. Returns the exit status.
int convert_archive_file(const std::string& path, const BatchSettings& settings,
                         const BatchSink& sink);

// Archive mode on archive's bytes, named name as a path on the command
// line: each entry that is not empty converted as a song of its own, to
// the very files that song converts to alone; an entry the index places
// outside the file is never played, and fails to load. Returns the exit
// status.
int convert_archive(SongBytes archive, const std::string& name, const BatchSettings& settings,
                    const BatchSink& sink);

}  // namespace fmquill

#endif  // FMQUILL_CONVERT_BATCH_H
