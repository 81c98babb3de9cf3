#include "convert/batch.h"

#include <vector>

#include "convert/archive.h"
#include "convert/lines.h"
#include "convert/names.h"
#include "io/file.h"
#include "io/folder.h"

namespace fmquill {

namespace {

// One run of a batch: its settings, its sink, its output folder and how
// its songs have fared so far. Whatever the songs of one run share lives
// here.
class Run {
 public:
  // A run whose folder, unless the settings name one, is base followed by
  // "-mid"; made now when the files are to be written.
  Run(const BatchSettings& settings, const BatchSink& sink, const std::string& base)
      : settings_(settings),
        sink_(sink),
        out_dir_(settings.out_dir.empty() ? base + "-mid" : settings.out_dir) {
    if (settings_.output == BatchOutput::kFiles) make_folder(out_dir_);
    // The songs of a batch often share their patches: each is rendered
    // and weighed once for all their files and banks, which come out as
    // each song's alone.
    if (settings_.options.bank_cache == nullptr) settings_.options.bank_cache = &cache_;
    if (settings_.options.timbre_cache == nullptr) settings_.options.timbre_cache = &timbres_;
  }

  const std::string& out_dir() const { return out_dir_; }

  // Converts song from its bytes, writes or keeps what it made,
  // and hands on its line; its full file is titled title.
  void convert(BatchSong& song, SongBytes bytes, const SongTitle& title) {
    const bool keep = settings_.output == BatchOutput::kMemory;
    Converted& c = song.converted;
    ConvertOptions options = settings_.options;
    options.title = title;
    c = convert_song(bytes, settings_.mode, keep ? Roll::kNotes : Roll::kNone, options);
    if (!keep) c.result = write_converted(c, song.midi_path, settings_.mode).result;
    const Result& r = c.result;
    hand_on(song, folder_line(song.label, song.midi_path, r.rc, r.notes, settings_.mode));
  }

  // A song never handed to the player: it fails to load, as a damaged
  // song would, and line says so.
  void unplayed(BatchSong& song, const std::string& line) {
    song.converted.result = Result();  // kLoadFailed
    hand_on(song, line);
  }

  // The summary line; returns the batch's exit status.
  int finish() {
    sink_(summary_line(tally_.converted, tally_.empty, tally_.failed, out_dir_), nullptr);
    return tally_.failed > 0 ? kBatchFailed : kBatchOk;
  }

 private:
  void hand_on(BatchSong& song, const std::string& line) {
    tally_.count(song.converted.result.rc);
    sink_(line, &song);
  }

  BankCache cache_;  // before settings_, which may point at them
  TimbreCache timbres_;
  BatchSettings settings_;  // a copy: its options carry the run's cache
  const BatchSink& sink_;
  const std::string out_dir_;
  Tally tally_;
};

}  // namespace

int convert_folder(const std::string& in_dir, const BatchSettings& settings,
                   const BatchSink& sink) {
  std::vector<std::string> names;  // in byte order
  if (!list_folder(in_dir, names)) {
    sink(folder_unlisted_line(in_dir), nullptr);
    return kBatchNoSongs;
  }
  Run run(settings, sink, in_dir);
  for (const std::string& name : names) {
    // The name alone selects an entry; whatever it is, the conversion
    // will tell (a sub-folder named x.RIX fails to load as a damaged song).
    if (!has_rix_suffix(name)) continue;
    BatchSong song;
    song.label = in_dir + "/" + name;
    song.midi_path = run.out_dir() + "/" + midi_path_for(name);
    std::vector<std::uint8_t> bytes;
    if (read_regular_file(song.label, bytes)) {
      run.convert(song, song_bytes(bytes), song_title(name));
    } else {
      run.unplayed(song, folder_line(song.label, song.midi_path, kLoadFailed, 0, settings.mode));
    }
  }
  return run.finish();
}

int convert_archive_file(const std::string& path, const BatchSettings& settings,
                         const BatchSink& sink) {
  std::vector<std::uint8_t> bytes;
  if (!read_regular_file(path, bytes)) {
    sink(archive_unreadable_line(path), nullptr);
    return kBatchNoSongs;
  }
  return convert_archive(song_bytes(bytes), path, settings, sink);
}

int convert_archive(SongBytes archive, const std::string& name, const BatchSettings& settings,
                    const BatchSink& sink) {
  // An archive that names no entries is a folder that cannot be listed.
  const ArchiveIndex index = read_archive_index(archive);
  if (index.fault != IndexFault::kNone) {
    sink(archive_fault_line(name, index), nullptr);
    return kBatchNoSongs;
  }
  Run run(settings, sink, strip_mkf_suffix(name));
  const std::string stem = strip_mkf_suffix(last_name(name));
  for (std::uint32_t n = 0; n < index.entries; ++n) {
    const ArchiveEntry entry = archive_entry(archive, index, n);
    if (entry.fault == EntryFault::kEmpty) continue;  // the index skips this number
    BatchSong song;
    song.label = entry_label(name, n);
    song.midi_path = run.out_dir() + "/" + entry_midi_name(stem, n);
    if (entry.fault != EntryFault::kNone) {
      run.unplayed(song, entry_fault_line(song.label, entry, index));
    } else {
      song.start = entry.start;
      song.end = entry.end;
      run.convert(song, entry.song, entry_title(name, n));
    }
  }
  return run.finish();
}

}  // namespace fmquill
