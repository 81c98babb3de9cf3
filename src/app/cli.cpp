#include "app/cli.h"

#include <cstdio>
#include <vector>

#include "app/console.h"
#include "convert/archive.h"
#include "io/file.h"
#include "io/folder.h"

namespace fmquill {

namespace {

// Exit statuses beyond the result codes that single-file mode passes on.
constexpr int kExitOk = 0;
constexpr int kExitBatchFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoFolder = 4;

// What the command line asks for.
struct Options {
  bool help = false;
  bool version = false;
  bool verbose = false;
  Mode mode = Mode::kPlain;
  std::vector<std::string> positional;  // in order; only the first two are read
};

// The whole line is read before anything is converted: a -v at the end
// still counts, and a -h or --version anywhere converts nothing (the
// first of them wins).
Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-v" || arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "-f" || arg == "--full") {
      if (o.mode == Mode::kPlain) o.mode = Mode::kFull;
    } else if (arg == "-s" || arg == "--sf2") {
      o.mode = Mode::kBank;  // implies --full
    } else if (arg == "-h" || arg == "--help") {
      o.help = true;
      return o;
    } else if (arg == "--version") {
      o.version = true;
      return o;
    } else {
      o.positional.push_back(arg);
    }
  }
  return o;
}

void print(const std::string& text) { write_text(stdout, text); }

// Result lines go out as they happen, so that a long batch shows its
// progress and stays in step with the diagnostics on standard error.
void flush_line() { std::fflush(stdout); }

// The exit status of a folder or an archive whose songs fared so.
int batch_status(const Tally& tally) { return tally.failed > 0 ? kExitBatchFailed : kExitOk; }

// The paths (in_dir + "/" + name) of in_dir's RIX entries, in byte order
// of their names. The name alone selects an entry; whatever it is, the
// conversion will tell (a sub-folder named x.RIX fails to load like a
// damaged song). Returns false when in_dir cannot be listed.
bool list_rix_entries(const std::string& in_dir, std::vector<std::string>& paths) {
  std::vector<std::string> names;  // in byte order
  if (!list_folder(in_dir, names)) return false;
  for (const std::string& name : names) {
    if (has_rix_suffix(name)) paths.push_back(in_dir + "/" + name);
  }
  return true;
}

// Single-file mode: in_path into out_arg, or beside it when out_arg is
// empty. Returns the exit status.
int convert_single(const std::string& in_path, const std::string& out_arg, bool verbose,
                   Mode mode) {
  const std::string out_path = out_arg.empty() ? midi_path_for(in_path) : out_arg;
  std::int32_t note_count = 0;
  const int rc = convert_one(in_path, out_path, verbose, note_count, mode);
  print(result_line(in_path, out_path, rc, note_count, mode));
  return rc == kConverted || rc == kNoNotes ? kExitOk : rc;
}

}  // namespace

int convert_one(const std::string& in_path, const std::string& out_path, bool verbose,
                std::int32_t& note_count, Mode mode, BankCache* cache) {
  const Result r = convert_file(in_path, out_path, mode, cache).result;
  if (r.rc == kConverted || r.rc == kNoNotes || r.rc == kOutputFailed) note_count = r.notes;
  if (verbose) write_text(stderr, r.diagnostic());
  return r.rc;
}

void print_usage(const char* prog) {
  print(
      format_text("fmquill —— 把《大富翁 2》RIX 音樂轉成 MIDI\n"
                  "\n"
                  "用法：\n"
                  "  %s <檔案.RIX> [輸出.mid]        轉換單一個 .RIX\n"
                  "  %s <資料夾>/ [輸出資料夾]/     批次轉換資料夾裡所有 .RIX\n"
                  "  %s -v <…>                       顯示詳細訊息（tick 數等）\n"
                  "\n"
                  "範例：\n"
                  "  %s RICHU.RIX                    # → RICHU.mid\n"
                  "  %s ./rix ./mid                  # 批次 → ./mid/*.mid\n"
                  "\n",
                  prog, prog, prog, prog, prog));
}

int convert_folder(const std::string& in_dir, const std::string& out_arg, bool verbose, Mode mode) {
  std::vector<std::string> paths;
  if (!list_rix_entries(in_dir, paths)) {
    print(format_text("[!] 資料夾不存在：%s\n", in_dir.c_str()));
    return kExitNoFolder;
  }
  const std::string out_dir = out_arg.empty() ? in_dir + "-mid" : out_arg;
  make_folder(out_dir);

  Tally tally;
  BankCache cache;  // the songs' shared patches rendered once
  for (const std::string& path : paths) {
    std::int32_t note_count = 0;
    const std::string out_path = out_dir + "/" + midi_path_for(path.substr(path.rfind('/') + 1));
    const int rc = convert_one(path, out_path, verbose, note_count, mode, &cache);
    tally.count(rc);
    print(folder_line(path, out_path, rc, note_count, mode));
    flush_line();
  }
  print(summary_line(tally.converted, tally.empty, tally.failed, out_dir));
  return batch_status(tally);
}

int convert_archive(const std::string& in_path, const std::string& out_arg, bool verbose,
                    Mode mode) {
  // An archive that names no entries is a folder that cannot be listed.
  std::vector<std::uint8_t> bytes;
  if (!read_regular_file(in_path, bytes)) {
    print(archive_unreadable_line(in_path));
    return kExitNoFolder;
  }
  const SongBytes archive = song_bytes(bytes);
  const ArchiveIndex index = read_archive_index(archive);
  if (index.fault != IndexFault::kNone) {
    print(archive_fault_line(in_path, index));
    return kExitNoFolder;
  }
  const std::string out_dir = out_arg.empty() ? strip_mkf_suffix(in_path) + "-mid" : out_arg;
  make_folder(out_dir);

  const std::string stem = strip_mkf_suffix(last_name(in_path));
  Tally tally;
  BankCache cache;  // the songs' shared patches rendered once
  for (std::uint32_t n = 0; n < index.entries; ++n) {
    const ArchiveEntry entry = archive_entry(archive, index, n);
    if (entry.fault == EntryFault::kEmpty) continue;  // the index skips this number
    const std::string label = entry_label(in_path, n);
    if (entry.fault != EntryFault::kNone) {
      // Never handed to the player: it fails to load as a broken song
      // would, with the reason on its line.
      const Result failed;  // kLoadFailed
      if (verbose) write_text(stderr, failed.diagnostic());
      tally.count(failed.rc);
      print(entry_fault_line(label, entry, index));
      flush_line();
      continue;
    }
    const std::string out_path = out_dir + "/" + entry_midi_name(stem, n);
    const Result r =
        write_converted(convert_song(entry.song, mode, Roll::kNone, &cache), out_path, mode).result;
    if (verbose) write_text(stderr, r.diagnostic());
    tally.count(r.rc);
    print(folder_line(label, out_path, r.rc, r.notes, mode));
    flush_line();
  }
  print(summary_line(tally.converted, tally.empty, tally.failed, out_dir));
  return batch_status(tally);
}

int run(int argc, char** argv) {
  // A program started with an empty argument vector still has a name.
  const char* prog = argc > 0 && argv[0] != nullptr ? argv[0] : "fmquill";
  const Options o = parse_options(argc, argv);
  if (o.version) {
    print("fmquill " FMQUILL_VERSION "\n");
    return kExitOk;
  }
  if (o.help || o.positional.empty()) {
    print_usage(prog);
    return o.help ? kExitOk : kExitUsage;
  }

  const std::string in_path = without_trailing_separators(o.positional[0]);
  const std::string out_arg = o.positional.size() > 1 ? o.positional[1] : std::string();

  // The name alone chooses the mode; the file system is not asked.
  if (has_rix_suffix(in_path)) return convert_single(in_path, out_arg, o.verbose, o.mode);
  if (has_mkf_suffix(in_path)) return convert_archive(in_path, out_arg, o.verbose, o.mode);
  return convert_folder(in_path, out_arg, o.verbose, o.mode);
}

}  // namespace fmquill
