// The page's way into the core: plain C functions over the same
// conversions the command line runs (a song to MIDI, and a MIDI file back
// to a song), for the worker to call through emscripten. Every result is a Job the caller frees (an
// archive's are a Batch of them); its bytes stay put until then, so the worker copies them out of
// the module's memory.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture/play.h"
#include "convert/back.h"
#include "convert/batch.h"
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
  std::vector<std::int16_t> pcm;  // the chip's rendering, one sample a frame
  // An archive's entry: where its song lies in the archive, for listening.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  // The way back: the song written and its name beside the MIDI file, and
  // whether its patches came from the bank beside it.
  std::vector<std::uint8_t> rix;
  std::string rix_name;
  bool own_bank = false;
};

// An archive's lines, one Job each, as archive mode gives them.
struct Batch {
  std::vector<std::unique_ptr<Job>> jobs;
};

Mode mode_of(int m) { return m == 2 ? Mode::kBank : m == 1 ? Mode::kFull : Mode::kPlain; }

// What the songs the page converts share, dropped one by one or in an
// archive, as the songs of one run of the command line share it: a patch
// rendered and weighed once for all the worker's songs, each song's files
// its own alone.
struct Shared {
  fmquill::BankCache samples;
  fmquill::TimbreCache timbres;
};
Shared& shared() {
  static Shared s;
  return s;
}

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
  fmquill::ConvertOptions options;  // the full file titled as the native program titles it
  options.title = fmquill::song_title(name);
  options.bank_cache = &shared().samples;
  options.timbre_cache = &shared().timbres;
  job->converted = fmquill::convert_song(song, mode_of(mode), fmquill::Roll::kNotes, options);
  job->midi_name = fmquill::midi_path_for(name);
  job->bank_name = fmquill::bank_path_for(job->midi_name);
  const fmquill::Result& r = job->converted.result;
  job->line = fmquill::result_line(name, job->midi_name, r.rc, r.notes, mode_of(mode));
  job->roll = roll_values(job->converted.roll);
  return job;
}

// A song named name that could not be read at all: the names and the
// line the command line gives for a file it cannot load (an archive's
// that it cannot read, a MIDI file's on the way back).
EMSCRIPTEN_KEEPALIVE Job* fmq_unreadable(const char* name, int mode) {
  auto* job = new Job;
  if (fmquill::has_midi_suffix(name)) {
    job->rix_name = fmquill::rix_path_for(name);
    job->line = fmquill::back_line(name, job->rix_name, fmquill::unreadable_midi());
    job->converted.result.rc = fmquill::kLoadFailed;
    return job;
  }
  if (fmquill::has_mkf_suffix(name)) {
    job->line = fmquill::archive_unreadable_line(name);
    return job;
  }
  job->midi_name = fmquill::midi_path_for(name);
  job->bank_name = fmquill::bank_path_for(job->midi_name);
  job->line = fmquill::result_line(name, job->midi_name, fmquill::kLoadFailed, 0, mode_of(mode));
  return job;
}

// The way back, as the command line takes a MIDI file named name beside
// which no song lies yet: its song from size bytes at data, with the bank
// beside it where bank_size is not negative (bank_size bytes at bank),
// checked on the player. Notes the line the command line prints, the
// song's name and bytes and, for the piano roll and listening, its length
// and the notes the chip plays of it (as its full MIDI file has them).
EMSCRIPTEN_KEEPALIVE Job* fmq_compose(const std::uint8_t* data, int size, const std::uint8_t* bank,
                                      int bank_size, const char* name) {
  auto* job = new Job;
  job->name = name;
  job->rix_name = fmquill::rix_path_for(name);
  const std::vector<std::uint8_t> midi(data, data + size);
  std::vector<std::uint8_t> beside;
  if (bank_size >= 0) beside.assign(bank, bank + bank_size);
  fmquill::Composed c = fmquill::compose_rix(midi, bank_size >= 0 ? &beside : nullptr);
  job->line = fmquill::back_line(name, job->rix_name, c.result);
  job->own_bank = c.result.own_bank;
  fmquill::Result& r = job->converted.result;
  r.rc = c.result.rc;
  r.notes = c.result.notes;
  r.ticks = c.result.ticks;
  if (r.rc == fmquill::kConverted) {
    job->roll = roll_values(
        fmquill::convert_song({c.rix.data(), c.rix.size()}, Mode::kFull, fmquill::Roll::kNotes)
            .roll);
    job->rix = std::move(c.rix);
  }
  return job;
}

// Whether the command line takes a file named name for a MIDI file to
// write back as a song.
EMSCRIPTEN_KEEPALIVE int fmq_has_midi_suffix(const char* name) {
  return fmquill::has_midi_suffix(name) ? 1 : 0;
}

// The name of the bank the command line reads beside a MIDI file named
// name; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* fmq_bank_name_for(const char* name) {
  static std::string bank;
  bank = fmquill::bank_path_for(name);
  return bank.c_str();
}

// Whether the command line takes a file named name for an archive of
// songs.
EMSCRIPTEN_KEEPALIVE int fmq_has_mkf_suffix(const char* name) {
  return fmquill::has_mkf_suffix(name) ? 1 : 0;
}

// Converts the archive named name, size bytes at data, in mode as archive
// mode converts it, keeping every line it gives as a Job: one for each
// entry that is not empty, with its files' names in the archive's folder
// and, for a song that was played, where it lies in the archive; then the
// summary. An index that names no entries gives its one line alone.
EMSCRIPTEN_KEEPALIVE Batch* fmq_convert_archive(const std::uint8_t* data, int size, int mode,
                                                const char* name) {
  auto* batch = new Batch;
  fmquill::BatchSettings settings;
  settings.mode = mode_of(mode);
  settings.output = fmquill::BatchOutput::kMemory;
  settings.options.bank_cache = &shared().samples;
  settings.options.timbre_cache = &shared().timbres;
  const fmquill::SongBytes archive{data, static_cast<std::size_t>(size)};
  fmquill::convert_archive(archive, name, settings,
                           [batch](const std::string& line, fmquill::BatchSong* song) {
                             auto job = std::make_unique<Job>();
                             job->line = line;
                             if (song != nullptr) {
                               job->converted = std::move(song->converted);
                               job->name = song->label;
                               job->midi_name = song->midi_path;
                               job->bank_name = fmquill::bank_path_for(song->midi_path);
                               job->roll = roll_values(job->converted.roll);
                               job->start = song->start;
                               job->end = song->end;
                             }
                             batch->jobs.push_back(std::move(job));
                           });
  return batch;
}

// The number of lines of a batch.
EMSCRIPTEN_KEEPALIVE int fmq_batch_size(const Batch* b) { return static_cast<int>(b->jobs.size()); }

// Line number i of a batch, handed over: the caller frees it.
EMSCRIPTEN_KEEPALIVE Job* fmq_batch_take(Batch* b, int i) {
  return b->jobs[static_cast<std::size_t>(i)].release();
}

// Frees a batch, and every job of it not taken.
EMSCRIPTEN_KEEPALIVE void fmq_free_batch(Batch* b) { delete b; }

// Whether folder mode would pick an entry named name.
EMSCRIPTEN_KEEPALIVE int fmq_has_rix_suffix(const char* name) {
  return fmquill::has_rix_suffix(name) ? 1 : 0;
}

// The chip's own rendering of the song, at most max_seconds, as 16-bit
// samples (the page writes them as a WAV file); its result code says
// whether the song played.
EMSCRIPTEN_KEEPALIVE Job* fmq_chip_pcm(const std::uint8_t* data, int size, int max_seconds) {
  auto* job = new Job;
  const auto ticks = static_cast<std::uint32_t>(max_seconds) * fmquill::kTicksPerSecond;
  job->converted.result.rc =
      fmquill::render_song({data, static_cast<std::size_t>(size)}, ticks, job->pcm);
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
EMSCRIPTEN_KEEPALIVE const std::int16_t* fmq_pcm(const Job* j) { return j->pcm.data(); }
EMSCRIPTEN_KEEPALIVE int fmq_pcm_size(const Job* j) { return static_cast<int>(j->pcm.size()); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* fmq_rix(const Job* j) { return j->rix.data(); }
EMSCRIPTEN_KEEPALIVE int fmq_rix_size(const Job* j) { return static_cast<int>(j->rix.size()); }
EMSCRIPTEN_KEEPALIVE const char* fmq_rix_name(const Job* j) { return j->rix_name.c_str(); }
EMSCRIPTEN_KEEPALIVE int fmq_own_bank(const Job* j) { return j->own_bank ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE double fmq_start(const Job* j) { return static_cast<double>(j->start); }
EMSCRIPTEN_KEEPALIVE double fmq_end(const Job* j) { return static_cast<double>(j->end); }
EMSCRIPTEN_KEEPALIVE void fmq_free(Job* j) { delete j; }

}  // extern "C"
