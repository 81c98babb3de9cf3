// Helpers shared by the tests: fresh temporary folders, files, and
// running real programs (the built fmquill, midicsv) as a user would.
#ifndef FMQUILL_TESTS_SUPPORT_H
#define FMQUILL_TESTS_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "capture/play.h"

namespace fmquill::testing {

// A new, empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
// The same as a song for the library: the bytes of the file at path, or
// none when it cannot be read.
struct SongFile {
  std::vector<std::uint8_t> bytes;
  operator fmquill::SongBytes() const { return fmquill::song_bytes(bytes); }
};
SongFile file_bytes(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error
};

struct RunOptions {
  std::string cwd;                   // working folder; empty: the test's own
  const char* argv0 = nullptr;       // invocation name; default: the program path
  long file_size_limit = -1;         // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
  std::vector<std::string> wrapper;  // e.g. valgrind and its flags
};

// Runs program with args, standard input from /dev/null, and collects
// its output and exit status.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

// The built fmquill, run with args in folder cwd.
RunResult run_fmquill(const std::vector<std::string>& args, const std::string& cwd,
                      const RunOptions& options = {});

// The line that ends a folder's or an archive's run, as the program
// prints it: the songs converted, empty and failed, and the out folder.
std::string summary(int ok, int empty, int failed, const std::string& out_dir);

// The file as Debian's midicsv reads it, one CSV record a line; empty when
// midicsv rejects the file.
std::string midicsv(const std::string& path);

// midicsv's text of the MIDI file at path but for what the conductor
// track (track 1) says of where the file came from (its name and text):
// the music alone, the same whatever file or archive entry it was made
// from.
std::string music_of(const std::string& path);

// Bytes written as hexadecimal pairs separated by blanks, for readable
// failure messages: "4D 54 68 64".
std::string hex(const std::string& bytes);

// The plain file of one note, channel 0, MIDI note note (49 or above, so
// program 31) from tick 0 to tick 10: the 44 bytes of the format's worked
// example (written out in midi_writer_test), which a one-note song such as
// single_note_song converts to.
std::string one_note_midi(int note = 60);

// The folder of the real songs shared with the project, or empty when it
// is not there.
std::string testdata_dir();

// The MIDI file at path re-saved beside it (path + "." + how + ".mid") by
// python3-mido: "merge" into one track of format 0, every message with its
// status byte (no running status); "split" into format 1, the meta events
// in the first track and each channel in a track of its own after it, all
// ending where the file did; "transpose" as "merge", every note but the
// drums' two semitones up; "octave" the same an octave down. Returns the
// new file's path, or empty where python3 failed.
std::string mido_resaved(const std::string& path, const char* how);

// A RIX song's bytes with every melodic note-on moved by semitones (its
// param kept within the player's notes, 12-107): the song as the chip
// plays it transposed, to hold a transposed MIDI file's way back to. The
// drums of rhythm mode keep their pitch, as a MIDI file's drums do.
std::string transposed_song(std::string bytes, int semitones);

}  // namespace fmquill::testing

#endif  // FMQUILL_TESTS_SUPPORT_H
