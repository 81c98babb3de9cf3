// One conversion, the library's front door: a RIX song's bytes in, the
// MIDI file's bytes (and, for a bank, the SoundFont's) out; or the same
// from a file to files. Nothing here prints: what happened comes back as
// a result for the caller to show.
#ifndef FMQUILL_CONVERT_CONVERT_H
#define FMQUILL_CONVERT_CONVERT_H

#include <cstdint>
#include <string>
#include <vector>

#include "capture/play.h"
#include "capture/result.h"
#include "midi/full_writer.h"
#include "midi/roll.h"
#include "midi/timbre_cache.h"
#include "sf2/bank_cache.h"
#include "sf2/budget.h"

namespace fmquill {

// What a conversion makes.
enum class Mode {
  kPlain,  // the plain MIDI file: one note per key-down stretch at one pitch
  kFull,   // every key press, bends, levels, patches and drums
  kBank,   // the full file with Bank Select, and a SoundFont of the song's patches
};

// The General MIDI program a patch of a full conversion got, the median
// of its notes, and the note its timbre was measured at (timbre_note;
// -1 for a patch that makes no sound, whose program is the median's).
struct PatchProgram {
  std::uint8_t program = 0;
  int median_note = 0;
  int timbre_note = -1;
};

// What happened.
struct Result {
  int rc = kLoadFailed;
  std::int32_t notes = 0;              // with kConverted, kOutputFailed; 0 with kNoNotes
  std::uint32_t ticks = 0;             // the song's length, once it played
  std::string beat;                    // a full conversion's beat as -v shows it (midi/beat.h)
  std::vector<PatchProgram> programs;  // a full conversion's patches, in patch order

  // The lines that verbose output shows for this result, newlines
  // included: the tick count, then in a full conversion its beat and one
  // line per patch ("  patch 3: 73 Flute (median note 79)"; where its
  // timbre was measured at another note, the player's highest below a
  // median above it, "  patch 3: 73 Flute (median note 96, timbre
  // measured at note 95)"); the reason of a failure; nothing for
  // kNoNotes.
  std::string diagnostic() const;
};

// A conversion in memory.
struct Converted {
  Result result;
  std::vector<std::uint8_t> midi;  // with kConverted
  std::vector<std::uint8_t> bank;  // with kConverted in Mode::kBank
  std::vector<RollNote> roll;      // with kConverted, when asked for
};

// Whether a conversion also gives the notes as its MIDI file plays them,
// for a piano roll.
enum class Roll { kNone, kNotes };

// What a conversion may spend, what it may share with the others of its
// run, and what the full file's conductor track says of the song. No
// song needs a bank past the default budget, so only the tests, to show
// what a song no bank can hold gives, set less. The caches, given to
// every song of a run, spare a bank the samples an earlier song rendered
// (sf2/bank_cache.h) and the choice of programs the spectra and
// distances of patches an earlier song had (midi/timbre_cache.h); the
// files are the same with them or without. The title: convert/names.h
// gives it for a file and an archive's entry.
struct ConvertOptions {
  long sample_budget = kSampleBudget;
  BankCache* bank_cache = nullptr;
  TimbreCache* timbre_cache = nullptr;
  SongTitle title;
};

// Converts song's bytes, playing it once. kOutputFailed only in
// Mode::kBank, for a song of so many patches that no bank within the
// sample budget can hold them.
Converted convert_song(SongBytes song, Mode mode, Roll roll = Roll::kNone,
                       const ConvertOptions& options = {});

// A conversion from a file to files.
struct Written {
  Result result;
  std::vector<std::string> paths;  // the files written: the MIDI file, then the bank
};

// Reads in_path (a regular file, or kLoadFailed) and writes the MIDI file,
// titled after in_path (song_title) unless options have a title,
// at out_path and, in Mode::kBank, the bank at bank_path_for(out_path),
// replacing what is there. The pair is written whole or not at all: a
// failure of either removes the bank and leaves kOutputFailed. Nothing is
// written for any other result.
Written convert_file(const std::string& in_path, const std::string& out_path, Mode mode,
                     const ConvertOptions& options = {});

// Writes what a conversion in mode made, as convert_file does: for
// kConverted the MIDI file at out_path and, in Mode::kBank, the bank
// beside it, whole or not at all; nothing for any other result.
Written write_converted(const Converted& c, const std::string& out_path, Mode mode);

}  // namespace fmquill

#endif  // FMQUILL_CONVERT_CONVERT_H
