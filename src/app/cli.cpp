#include "app/cli.h"

#include <cstdio>
#include <vector>

#include "app/console.h"
#include "convert/back.h"
#include "convert/batch.h"
#include "convert/lines.h"
#include "convert/names.h"
#include "io/folder.h"

namespace fmquill {

namespace {

// The command line's own exit statuses; single-file mode passes a
// failure's result code on, and a batch ends with its own
// (convert/batch.h).
constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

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

// Folder and archive mode's lines, printed as they come, each song's
// diagnostic on standard error first with verbose. Each line is flushed at
// once, so that a long batch shows its progress and stays in step with
// the diagnostics.
BatchSink printing(bool verbose) {
  return [verbose](const std::string& line, const BatchSong* song) {
    if (verbose && song != nullptr) write_text(stderr, song->converted.result.diagnostic());
    print(line);
    std::fflush(stdout);
  };
}

// Single-file mode: in_path into out_arg, or beside it when out_arg is
// empty. Returns the exit status.
int convert_single(const std::string& in_path, const std::string& out_arg, bool verbose, Mode mode,
                   const ConvertOptions& options) {
  const std::string out_path = out_arg.empty() ? midi_path_for(in_path) : out_arg;
  std::int32_t note_count = 0;
  const int rc = convert_one(in_path, out_path, verbose, note_count, mode, options);
  print(result_line(in_path, out_path, rc, note_count, mode));
  return rc == kConverted || rc == kNoNotes ? kExitOk : rc;
}

// The way back: the MIDI file in_path to a RIX song, into out_arg or
// beside it. Returns the exit status.
// With an archive's entry as the second argument ("MUS.MKF#7"), a copy
// of the archive with the song in its place, into the third.
int compose_single(const std::string& in_path, const std::vector<std::string>& args, bool verbose) {
  const std::string second = args.size() > 1 ? args[1] : std::string();
  const EntryTarget entry = entry_target(second);
  std::string out_path, shown;
  BackResult r;
  if (entry.ok) {
    r = compose_into_archive(in_path, entry, args.size() > 2 ? args[2] : std::string(), out_path);
    shown = entry_label(out_path, entry.number);
  } else {
    r = compose_rix_file(in_path, second, out_path);
    shown = out_path;
  }
  if (verbose) write_text(stderr, r.diagnostic());
  print(back_line(in_path, shown, r));
  return r.rc == kConverted || r.rc == kNoNotes ? kExitOk : r.rc;
}

}  // namespace

int convert_one(const std::string& in_path, const std::string& out_path, bool verbose,
                std::int32_t& note_count, Mode mode, const ConvertOptions& options) {
  const Result r = convert_file(in_path, out_path, mode, options).result;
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

int run(int argc, char** argv, const ConvertOptions& options) {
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
  if (has_midi_suffix(in_path)) return compose_single(in_path, o.positional, o.verbose);
  if (has_rix_suffix(in_path)) return convert_single(in_path, out_arg, o.verbose, o.mode, options);
  BatchSettings batch;
  batch.mode = o.mode;
  batch.out_dir = out_arg;
  batch.options = options;
  if (has_mkf_suffix(in_path)) return convert_archive_file(in_path, batch, printing(o.verbose));
  return convert_folder(in_path, batch, printing(o.verbose));
}

}  // namespace fmquill
