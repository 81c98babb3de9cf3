// The page's way into the core: plain C functions over the same
// conversion the command line runs, for the worker to call through
// emscripten. Every result is a Job the caller frees; its bytes stay put
// until then, so the worker copies them out of the module's memory.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/play.h"
#include "convert/archive.h"
#include "convert/convert.h"
#include "convert/lines.h"
#include "convert/names.h"

namespace {

using fmquill::Mode;

struct Job {
  fmquill::Converted converted;
  std::string line;       // the command line's line: single-file mode's, or archive mode's
  std::string name;       // the song's: the file's name, or the entry's label
  std::string midi_name;  // the names the files would have beside the song
  std::string bank_name;
  // Five values a note: channel, note, on, off, velocity; drums on the
  // percussion channel at the keys the MIDI file plays them at.
  std::vector<std::int32_t> roll;
  std::vector<std::uint8_t> wav;
  // An archive's entry: where its song lies in the archive, for listening.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// An archive of songs being converted entry by entry; its bytes stay the
// caller's until it is closed.
struct Archive {
  fmquill::SongBytes bytes;
  fmquill::ArchiveIndex index;
  std::string name;     // as the lines name it
  std::string out_dir;  // the folder archive mode would write into beside it
  std::string stem;     // the files' names before their numbers
  fmquill::Tally tally;
  fmquill::BankCache cache;  // the entries' shared patches rendered once
};

Mode mode_of(int m) { return m == 2 ? Mode::kBank : m == 1 ? Mode::kFull : Mode::kPlain; }

// The notes as the MIDI file plays them, for the piano roll, five values
// each.
static_assert(sizeof(fmquill::RollNote) == 5 * sizeof(std::int32_t), "a note is five values");
std::vector<std::int32_t> roll_values(const std::vector<fmquill::RollNote>& notes) {
  std::vector<std::int32_t> roll;
  roll.reserve(5 * notes.size());
  for (const fmquill::RollNote& n : notes) {
    roll.insert(roll.end(), {n.channel, n.key, n.on, n.off, n.velocity});
  }
  return roll;
}

void put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A 16-bit PCM WAV file of frames frames of channels interleaved samples.
std::vector<std::uint8_t> wav_file(const std::int16_t* pcm, std::size_t frames, int channels,
                                   int rate) {
  const auto data = static_cast<std::uint32_t>(frames * static_cast<std::size_t>(channels) * 2);
  std::vector<std::uint8_t> w;
  w.reserve(44 + data);
  const auto id = [&w](const char* s) { w.insert(w.end(), s, s + 4); };
  id("RIFF");
  put32(w, 36 + data);
  id("WAVE");
  id("fmt ");
  put32(w, 16);
  put16(w, 1);  // PCM
  put16(w, static_cast<unsigned>(channels));
  put32(w, static_cast<std::uint32_t>(rate));
  put32(w, static_cast<std::uint32_t>(rate * channels * 2));
  put16(w, static_cast<unsigned>(channels * 2));
  put16(w, 16);
  id("data");
  put32(w, data);
  for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i) {
    put16(w, static_cast<std::uint16_t>(pcm[i]));
  }
  return w;
}

}  // namespace

extern "C" {

// Converts size bytes at data, a song named name, in mode (0 plain, 1
// full, 2 with the bank) as the command line converts one file, playing
// it once, and notes the names, the line it would print and the notes for
// the piano roll.
EMSCRIPTEN_KEEPALIVE Job* fmq_convert(const std::uint8_t* data, int size, int mode,
                                      const char* name) {
  const fmquill::SongBytes song{data, static_cast<std::size_t>(size)};
  auto* job = new Job;
  job->name = name;
  job->converted = fmquill::convert_song(song, mode_of(mode), fmquill::Roll::kNotes);
  job->midi_name = fmquill::midi_path_for(name);
  job->bank_name = fmquill::bank_path_for(job->midi_name);
  const fmquill::Result& r = job->converted.result;
  job->line = fmquill::result_line(name, job->midi_name, r.rc, r.notes, mode_of(mode));
  job->roll = roll_values(job->converted.roll);
  return job;
}

// A song named name that could not be read at all: the names and the
// line the command line gives for a file it cannot load (an archive's
// that it cannot read).
EMSCRIPTEN_KEEPALIVE Job* fmq_unreadable(const char* name, int mode) {
  auto* job = new Job;
  if (fmquill::has_mkf_suffix(name)) {
    job->line = fmquill::archive_unreadable_line(name);
    return job;
  }
  job->midi_name = fmquill::midi_path_for(name);
  job->bank_name = fmquill::bank_path_for(job->midi_name);
  job->line = fmquill::result_line(name, job->midi_name, fmquill::kLoadFailed, 0, mode_of(mode));
  return job;
}

// Whether the command line takes a file named name for an archive of
// songs.
EMSCRIPTEN_KEEPALIVE int fmq_has_mkf_suffix(const char* name) {
  return fmquill::has_mkf_suffix(name) ? 1 : 0;
}

// Opens the archive named name of size bytes at data, which stay put
// until fmq_close_archive, to convert its entries as archive mode does,
// into the folder it would make beside the archive.
EMSCRIPTEN_KEEPALIVE Archive* fmq_open_archive(const std::uint8_t* data, int size,
                                               const char* name) {
  auto* a = new Archive;
  a->bytes = fmquill::SongBytes{data, static_cast<std::size_t>(size)};
  a->index = fmquill::read_archive_index(a->bytes);
  a->name = name;
  a->out_dir = fmquill::strip_mkf_suffix(name) + "-mid";
  a->stem = fmquill::strip_mkf_suffix(name);
  return a;
}

// The number of entries of the archive's index: 0 for an index that names
// none, whose line fmq_archive_fault gives.
EMSCRIPTEN_KEEPALIVE int fmq_archive_entries(const Archive* a) {
  return static_cast<int>(a->index.entries);
}

// The line for an archive whose index names no entries; no line otherwise.
EMSCRIPTEN_KEEPALIVE Job* fmq_archive_fault(const Archive* a) {
  auto* job = new Job;
  job->line = fmquill::archive_fault_line(a->name, a->index);
  return job;
}

// Entry number of the archive converted in mode, as archive mode converts
// it, with its line, its files' names in the archive's folder and where
// its song lies; nullptr for an empty entry, which has no line.
EMSCRIPTEN_KEEPALIVE Job* fmq_convert_entry(Archive* a, int number, int mode) {
  const auto n = static_cast<std::uint32_t>(number);
  const fmquill::ArchiveEntry entry = fmquill::archive_entry(a->bytes, a->index, n);
  if (entry.fault == fmquill::EntryFault::kEmpty) return nullptr;
  auto* job = new Job;
  const std::string label = fmquill::entry_label(a->name, n);
  job->name = label;
  job->midi_name = a->out_dir + "/" + fmquill::entry_midi_name(a->stem, n);
  job->bank_name = fmquill::bank_path_for(job->midi_name);
  fmquill::Result& r = job->converted.result;
  if (entry.fault != fmquill::EntryFault::kNone) {
    job->line = fmquill::entry_fault_line(label, entry, a->index);  // kLoadFailed
  } else {
    job->converted =
        fmquill::convert_song(entry.song, mode_of(mode), fmquill::Roll::kNotes, &a->cache);
    job->line = fmquill::folder_line(label, job->midi_name, r.rc, r.notes, mode_of(mode));
    job->roll = roll_values(job->converted.roll);
    job->start = entry.start;
    job->end = entry.end;
  }
  a->tally.count(r.rc);
  return job;
}

// The line that ends the archive's entries.
EMSCRIPTEN_KEEPALIVE Job* fmq_archive_summary(const Archive* a) {
  auto* job = new Job;
  job->line =
      fmquill::summary_line(a->tally.converted, a->tally.empty, a->tally.failed, a->out_dir);
  return job;
}

EMSCRIPTEN_KEEPALIVE void fmq_close_archive(Archive* a) { delete a; }

// Whether folder mode would pick an entry named name.
EMSCRIPTEN_KEEPALIVE int fmq_has_rix_suffix(const char* name) {
  return fmquill::has_rix_suffix(name) ? 1 : 0;
}

// The chip's own rendering of the song, at most max_seconds, as a WAV file.
EMSCRIPTEN_KEEPALIVE Job* fmq_chip_wav(const std::uint8_t* data, int size, int max_seconds) {
  auto* job = new Job;
  std::vector<std::int16_t> pcm;
  const auto ticks = static_cast<std::uint32_t>(max_seconds) * fmquill::kTicksPerSecond;
  if (fmquill::render_song({data, static_cast<std::size_t>(size)}, ticks, pcm) ==
      fmquill::kConverted) {
    job->wav = wav_file(pcm.data(), pcm.size(), 1, fmquill::kSampleRate);
  }
  return job;
}

// frames frames of interleaved stereo 16-bit samples as a WAV file.
EMSCRIPTEN_KEEPALIVE Job* fmq_stereo_wav(const std::int16_t* pcm, int frames, int rate) {
  auto* job = new Job;
  job->wav = wav_file(pcm, static_cast<std::size_t>(frames), 2, rate);
  return job;
}

EMSCRIPTEN_KEEPALIVE int fmq_rc(const Job* j) { return j->converted.result.rc; }
EMSCRIPTEN_KEEPALIVE int fmq_notes(const Job* j) { return j->converted.result.notes; }
EMSCRIPTEN_KEEPALIVE int fmq_ticks(const Job* j) {
  return static_cast<int>(j->converted.result.ticks);
}
EMSCRIPTEN_KEEPALIVE const char* fmq_line(const Job* j) { return j->line.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* fmq_name(const Job* j) { return j->name.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* fmq_midi_name(const Job* j) { return j->midi_name.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* fmq_bank_name(const Job* j) { return j->bank_name.c_str(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* fmq_midi(const Job* j) { return j->converted.midi.data(); }
EMSCRIPTEN_KEEPALIVE int fmq_midi_size(const Job* j) {
  return static_cast<int>(j->converted.midi.size());
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* fmq_bank(const Job* j) { return j->converted.bank.data(); }
EMSCRIPTEN_KEEPALIVE int fmq_bank_size(const Job* j) {
  return static_cast<int>(j->converted.bank.size());
}
EMSCRIPTEN_KEEPALIVE const std::int32_t* fmq_roll(const Job* j) { return j->roll.data(); }
EMSCRIPTEN_KEEPALIVE int fmq_roll_size(const Job* j) { return static_cast<int>(j->roll.size()); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* fmq_wav(const Job* j) { return j->wav.data(); }
EMSCRIPTEN_KEEPALIVE int fmq_wav_size(const Job* j) { return static_cast<int>(j->wav.size()); }
EMSCRIPTEN_KEEPALIVE double fmq_start(const Job* j) { return static_cast<double>(j->start); }
EMSCRIPTEN_KEEPALIVE double fmq_end(const Job* j) { return static_cast<double>(j->end); }
EMSCRIPTEN_KEEPALIVE void fmq_free(Job* j) { delete j; }

}  // extern "C"
