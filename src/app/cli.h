// The converter: command line, single-file and folder mode, and the
// conversion of one RIX song into one MIDI file.
#ifndef FMQUILL_FMQUILL_H
#define FMQUILL_FMQUILL_H

#include <cstdint>
#include <string>
#include <vector>

#include "midi_writer.h"
#include "song.h"

namespace fmquill {

// Conversion result codes, as convert_one returns them.
constexpr int kConverted = 0;     // the MIDI file was written
constexpr int kNoPlayer = 1;      // AdPlug's factory made no RIX player
constexpr int kLoadFailed = 2;    // the player could not load the file
constexpr int kNoNotes = 3;       // no channel was keyed; no file written
constexpr int kOutputFailed = 4;  // the MIDI file could not be written

// The RIX player runs at 70 ticks per second; a song is cut off after
// this many ticks (about eight hours), so that no input plays forever.
constexpr std::uint32_t kMaxTicks = 2'000'000;

// Turns the register values seen after each tick into notes: a stretch in
// which a channel's key is down at one note number is one note.
class NoteCapture {
 public:
  NoteCapture();

  // Samples one channel at tick t from its copied A0/B0 values. Call it
  // at most once per channel and tick, ticks never decreasing. A channel
  // whose registers did not change since its last sampling needs no call:
  // it would change nothing.
  void sample(int channel, std::int32_t t, int a0, int b0);

  // Ends every note still sounding at tick t.
  void finish(std::int32_t t);

  // Notes in the order they were opened; closed ones have off_tick set.
  std::vector<NoteEv>& notes() { return notes_; }

 private:
  void close(int channel, std::int32_t t) { notes_[open_[channel]].off_tick = t; }
  int note_number(int a0, int b0);

  std::int32_t key_on_[kChannels];     // 1 while the channel has an open note
  std::int32_t last_note_[kChannels];  // note number of the channel's latest note
  std::size_t open_[kChannels];        // index of that note in notes_
  std::vector<NoteEv> notes_;
  // Note numbers already worked out, by Block and F-Number (the low five
  // bits of B0 above the eight of A0); -1 where not yet. Songs reuse a
  // few dozen pitches, and the logarithm is the dearest step of sampling.
  std::int8_t note_cache_[1 << 13];
};

// Outcome of playing a song into the tap.
struct Capture {
  std::vector<NoteEv> notes;  // all closed, in the order they were opened
  std::uint32_t ticks = 0;    // updates that reported the song as playing
};

// Plays in_path through AdPlug's RIX player into an OPLTap, sampling the
// channels after every tick, and closes the notes at the end. Returns
// kConverted with capture filled, or kNoPlayer / kLoadFailed.
int capture_song(const std::string& in_path, Capture& capture);

// Plays in_path like capture_song, with the full sampler: every key
// press, bend, level, patch and drum. Returns kConverted with song
// filled, or kNoPlayer / kLoadFailed.
int capture_full_song(const std::string& in_path, FullSong& song);

// What a conversion carries beyond the plain file.
struct Options {
  bool full = false;  // every key press, bends, levels, patches, drums
  bool sf2 = false;   // also a SoundFont of the song's patches; implies full
};

// Converts one RIX file into one MIDI file and returns a result code.
// note_count becomes the number of notes for kConverted and
// kOutputFailed, 0 for kNoNotes, and is left alone otherwise. With
// verbose, one diagnostic line goes to standard error (none for kNoNotes).
int convert_one(const std::string& in_path, const std::string& out_path, bool verbose,
                std::int32_t& note_count);

// The same, with options: without full or sf2 exactly the call above;
// with full, the full MIDI file (same results, lines and diagnostics).
int convert_one(const std::string& in_path, const std::string& out_path, bool verbose,
                std::int32_t& note_count, const Options& options);

// Whether name (longer than 4 bytes) ends in exactly ".RIX" or ".rix".
bool has_rix_suffix(const std::string& name);

// name without a trailing ".RIX", then without a trailing ".rix", each
// removed at most once and only while the name is longer than 4 bytes.
std::string strip_rix_suffix(const std::string& name);

// Prints the usage text to standard output, naming the program prog.
void print_usage(const char* prog);

// Folder mode: converts every RIX entry of in_dir into out_arg (or
// in_dir + "-mid" when out_arg is empty). Returns the exit status.
int convert_folder(const std::string& in_dir, const std::string& out_arg, bool verbose,
                   const Options& options = {});

// The whole program: scans the command line, runs a mode, returns the
// exit status.
int run(int argc, char** argv);

}  // namespace fmquill

#endif  // FMQUILL_FMQUILL_H
