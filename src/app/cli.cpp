#include "app/cli.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/console.h"
#include "io/folder.h"
#include "sf2/bank.h"

namespace fmquill {

namespace {

// Exit statuses beyond the result codes that single-file mode passes on.
constexpr int kExitOk = 0;
constexpr int kExitBatchFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoFolder = 4;

// Whether name is longer than suffix and ends in it: a name that is only
// the suffix (".RIX") is no RIX name.
bool ends_with_suffix(const std::string& name, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
}

constexpr char kUpperSuffix[] = ".RIX";
constexpr char kLowerSuffix[] = ".rix";
constexpr std::size_t kSuffixBytes = sizeof kUpperSuffix - 1;

// The output named in a result line: the MIDI file, and with a bank the
// bank beside it.
std::string shown_output(const std::string& out_path, Mode mode) {
  return mode == Mode::kBank ? out_path + " + " + bank_path_for(out_path) : out_path;
}

// printf's formatting into a string.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

// Result lines go out as they happen, so that a long batch shows its
// progress and stays in step with the diagnostics on standard error.
void flush_line() { std::fflush(stdout); }

}  // namespace

int convert_one(const std::string& in_path, const std::string& out_path, bool verbose,
                std::int32_t& note_count, Mode mode) {
  const Result r = convert_file(in_path, out_path, mode).result;
  if (r.rc == kConverted || r.rc == kNoNotes || r.rc == kOutputFailed) note_count = r.notes;
  if (verbose) write_text(stderr, r.diagnostic());
  return r.rc;
}

bool has_rix_suffix(const std::string& name) {
  return ends_with_suffix(name, kUpperSuffix) || ends_with_suffix(name, kLowerSuffix);
}

std::string strip_rix_suffix(const std::string& name) {
  std::string stem = name;
  if (ends_with_suffix(stem, kUpperSuffix)) stem.resize(stem.size() - kSuffixBytes);
  if (ends_with_suffix(stem, kLowerSuffix)) stem.resize(stem.size() - kSuffixBytes);
  return stem;
}

void print_usage(const char* prog) {
  write_text(stdout, format("fmquill —— 把《大富翁 2》RIX 音樂轉成 MIDI\n"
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
  std::vector<std::string> names;  // in byte order
  if (!list_folder(in_dir, names)) {
    write_text(stdout, format("[!] 資料夾不存在：%s\n", in_dir.c_str()));
    return kExitNoFolder;
  }
  // The name alone selects an entry; whatever it is, the conversion will
  // tell (a sub-folder named x.RIX fails to load like a damaged song).
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    if (has_rix_suffix(name)) paths.push_back(in_dir + "/" + name);
  }

  const std::string out_dir = out_arg.empty() ? in_dir + "-mid" : out_arg;
  make_folder(out_dir);

  int converted = 0;
  int empty = 0;
  int failed = 0;
  for (const std::string& path : paths) {
    std::int32_t note_count = 0;
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string out_path = out_dir + "/" + strip_rix_suffix(name) + ".mid";
    const int rc = convert_one(path, out_path, verbose, note_count, mode);
    if (rc == kConverted) {
      ++converted;
      write_text(stdout, format("  [OK]  %s  ->  %s   (%d 音符)\n", path.c_str(),
                                shown_output(out_path, mode).c_str(), note_count));
    } else if (rc == kNoNotes) {
      ++empty;
      write_text(stdout, format("  [空]  %s  (抓到 0 個音符；可能太短或純效果音)\n", path.c_str()));
    } else {
      ++failed;
      write_text(stdout, format("  [失敗 rc=%d]  %s\n", rc, path.c_str()));
    }
    flush_line();
  }
  write_text(stdout, format("批次完成：成功 %d，空樂曲 %d，失敗 %d  → 輸出到 %s/\n", converted,
                            empty, failed, out_dir.c_str()));
  return failed > 0 ? kExitBatchFailed : kExitOk;
}

int run(int argc, char** argv) {
  // A program started with an empty argument vector still has a name.
  const char* prog = argc > 0 && argv[0] != nullptr ? argv[0] : "fmquill";
  if (argc < 2) {
    print_usage(prog);
    return kExitUsage;
  }

  // The whole line is read before anything is converted: a -v at the end
  // still counts, and a -h anywhere converts nothing.
  bool verbose = false;
  Mode mode = Mode::kPlain;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-v" || arg == "--verbose") {
      verbose = true;
    } else if (arg == "-f" || arg == "--full") {
      if (mode == Mode::kPlain) mode = Mode::kFull;
    } else if (arg == "-s" || arg == "--sf2") {
      mode = Mode::kBank;  // implies --full
    } else if (arg == "-h" || arg == "--help") {
      print_usage(prog);
      return kExitOk;
    } else if (arg == "--version") {
      write_text(stdout, "fmquill " FMQUILL_VERSION "\n");
      return kExitOk;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) {
    print_usage(prog);
    return kExitUsage;
  }

  const std::string in_path = without_trailing_separators(positional[0]);
  const std::string out_arg = positional.size() > 1 ? positional[1] : std::string();

  // The name alone chooses the mode; the file system is not asked.
  if (!has_rix_suffix(in_path)) return convert_folder(in_path, out_arg, verbose, mode);

  const std::string out_path = out_arg.empty() ? strip_rix_suffix(in_path) + ".mid" : out_arg;
  std::int32_t note_count = 0;
  const int rc = convert_one(in_path, out_path, verbose, note_count, mode);
  write_text(stdout, result_line(in_path, out_path, rc, note_count, mode));
  return rc == kConverted || rc == kNoNotes ? kExitOk : rc;
}

std::string result_line(const std::string& in_path, const std::string& out_path, int rc,
                        std::int32_t note_count, Mode mode) {
  if (rc == kConverted) {
    return format("  [OK]  %-20s -> %s (%d 音符)\n", in_path.c_str(),
                  shown_output(out_path, mode).c_str(), note_count);
  }
  if (rc == kNoNotes) return format("  [空]  %s\n", in_path.c_str());
  return format("  [失敗 rc=%d]  %s\n", rc, in_path.c_str());
}

}  // namespace fmquill
