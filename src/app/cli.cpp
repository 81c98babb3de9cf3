#include "fmquill.h"

#include <adplug/rix.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "bank_writer.h"
#include "full_capture.h"
#include "full_writer.h"
#include "opl_tap.h"

namespace fmquill {

namespace {

// Exit statuses beyond the result codes that single-file mode passes on.
constexpr int kExitOk = 0;
constexpr int kExitBatchFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoFolder = 4;

constexpr std::size_t kSuffixBytes = 4;  // ".RIX" / ".rix"

bool ends_with(const std::string& s, const char* suffix) {
  return s.size() > kSuffixBytes && s.compare(s.size() - kSuffixBytes, kSuffixBytes, suffix) == 0;
}

// The player reads whatever it is given to its end. A FIFO would block it
// for good and a device could feed it forever, so only regular files (or
// links to them) are handed over; anything else fails to load, as a
// folder would.
bool is_regular_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void remove_regular_file(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}

// The output named in a result line: the MIDI file, and with --sf2 its
// bank beside it.
std::string shown_output(const std::string& out_path, const Options& options) {
  return options.sf2 ? out_path + " + " + bank_path_for(out_path) : out_path;
}

// Result lines go out as they happen, so that a long batch shows its
// progress and stays in step with the diagnostics on standard error.
void flush_line() { std::fflush(stdout); }

}  // namespace

NoteCapture::NoteCapture() : key_on_{}, open_{} {
  std::fill(std::begin(last_note_), std::end(last_note_), -1);
  std::fill(std::begin(note_cache_), std::end(note_cache_), -1);
}

int NoteCapture::note_number(int a0, int b0) {
  std::int8_t& cached = note_cache_[(b0 & 0x1F) << 8 | (a0 & 0xFF)];
  if (cached < 0) cached = static_cast<std::int8_t>(midi_note(a0, b0));
  return cached;
}

// The sampler sees the registers only as they stand after a whole tick:
// whatever the player did in between (a key released and pressed again,
// a pitch that moved and came back) is invisible, as it is to a listener
// at the tick's resolution.
void NoteCapture::sample(int channel, std::int32_t t, int a0, int b0) {
  if (!key_down(b0)) {
    if (key_on_[channel] != 0) {
      close(channel, t);
      key_on_[channel] = 0;
    }
    return;
  }
  const int n = note_number(a0, b0);
  if (key_on_[channel] != 0) {
    if (n == last_note_[channel]) return;
    // A new pitch under a held key ends the old note where the new starts.
    close(channel, t);
  }
  open_[channel] = notes_.size();
  notes_.push_back(NoteEv{channel, n, t, -1});
  last_note_[channel] = n;
  key_on_[channel] = 1;
}

void NoteCapture::finish(std::int32_t t) {
  for (int c = 0; c < kChannels; ++c) {
    if (key_on_[c] != 0) {
      close(c, t);
      key_on_[c] = 0;
    }
  }
}

namespace {

// The one tick loop both samplers share: loads in_path with AdPlug's RIX
// player on tap, then calls update() until the song ends or kMaxTicks,
// handing each tick's number to sample. Returns kConverted with ticks
// set, or kNoPlayer / kLoadFailed.
template <typename Sample>
int play_song(const std::string& in_path, CEmuopl& tap, std::uint32_t& ticks, Sample sample) {
  const std::unique_ptr<CPlayer> player(CrixPlayer::factory(&tap));
  if (!player) return kNoPlayer;
  {
    const CProvider_Filesystem files;
    if (!is_regular_file(in_path) || !player->load(in_path, files)) return kLoadFailed;
  }
  // A local counter: the caller's would be stored at every tick, since
  // update() is a virtual call the compiler cannot see through.
  std::uint32_t t = 0;
  while (t < kMaxTicks && player->update()) {
    sample(static_cast<std::int32_t>(t));
    ++t;
  }
  ticks = t;
  return kConverted;
}

}  // namespace

int capture_song(const std::string& in_path, Capture& capture) {
  OPLTap tap;  // made first, so the player bound to it goes first
  NoteCapture notes;
  const int rc = play_song(in_path, tap, capture.ticks, [&](std::int32_t t) {
    // Only channels whose registers changed can change a note; the rest
    // would sample to the same state, so long held notes cost nothing.
    for (unsigned changed = tap.take_changed(); changed != 0; changed &= changed - 1) {
      const int c = __builtin_ctz(changed);
      notes.sample(c, t, tap.reg_a0[c], tap.reg_b0[c]);
    }
  });
  if (rc != kConverted) return rc;
  notes.finish(static_cast<std::int32_t>(capture.ticks));
  capture.notes.swap(notes.notes());
  return kConverted;
}

int capture_full_song(const std::string& in_path, FullSong& song) {
  WatchingTap tap;
  FullCapture capture;
  std::uint32_t ticks = 0;
  const int rc = play_song(in_path, tap, ticks, [&](std::int32_t t) {
    // Most ticks of most songs write nothing at all.
    if (tap.touched_anything() || capture.has_pending()) {
      capture.sample(tap.regs(), tap.take_touched(), t);
    }
  });
  if (rc != kConverted) return rc;
  capture.finish(static_cast<std::int32_t>(ticks));
  song = std::move(capture.song());
  return kConverted;
}

namespace {

// The diagnostic of a failed load or of no player, with verbose.
int failed_play(int rc, bool verbose) {
  if (verbose) std::fputs(rc == kNoPlayer ? "  [!] factory 回傳空\n" : "  [!] 載入失敗\n", stderr);
  return rc;
}

int written(bool ok, bool verbose, std::uint32_t ticks) {
  if (!ok) {
    if (verbose) std::fputs("  [!] 打不開輸出檔\n", stderr);
    return kOutputFailed;
  }
  if (verbose) std::fprintf(stderr, "  ticks=%u\n", static_cast<unsigned>(ticks));
  return kConverted;
}

}  // namespace

int convert_one(const std::string& in_path, const std::string& out_path, bool verbose,
                std::int32_t& note_count) {
  Capture capture;
  const int rc = capture_song(in_path, capture);
  if (rc != kConverted) return failed_play(rc, verbose);
  if (capture.notes.empty()) {
    note_count = 0;
    return kNoNotes;
  }
  note_count = static_cast<std::int32_t>(capture.notes.size());
  return written(write_midi_file(out_path, capture.notes), verbose, capture.ticks);
}

int convert_one(const std::string& in_path, const std::string& out_path, bool verbose,
                std::int32_t& note_count, const Options& options) {
  if (!options.full && !options.sf2) return convert_one(in_path, out_path, verbose, note_count);
  FullSong song;
  const int rc = capture_full_song(in_path, song);
  if (rc != kConverted) return failed_play(rc, verbose);
  if (song.notes == 0) {
    note_count = 0;
    return kNoNotes;
  }
  note_count = static_cast<std::int32_t>(song.notes);
  if (!options.sf2)
    return written(write_full_midi_file(out_path, song, false), verbose, song.ticks);
  // The pair belongs together: the bank first, and no bank left behind
  // when the MIDI file then fails.
  const std::string bank = bank_path_for(out_path);
  if (!write_bank(bank, song)) return written(false, verbose, song.ticks);
  if (!write_full_midi_file(out_path, song, true)) {
    remove_regular_file(bank);
    return written(false, verbose, song.ticks);
  }
  return written(true, verbose, song.ticks);
}

bool has_rix_suffix(const std::string& name) {
  return ends_with(name, ".RIX") || ends_with(name, ".rix");
}

std::string strip_rix_suffix(const std::string& name) {
  std::string stem = name;
  if (ends_with(stem, ".RIX")) stem.resize(stem.size() - kSuffixBytes);
  if (ends_with(stem, ".rix")) stem.resize(stem.size() - kSuffixBytes);
  return stem;
}

void print_usage(const char* prog) {
  std::printf(
      "fmquill —— 把《大富翁 2》RIX 音樂轉成 MIDI\n"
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
      prog, prog, prog, prog, prog);
}

int convert_folder(const std::string& in_dir, const std::string& out_arg, bool verbose,
                   const Options& options) {
  dirent** entries = nullptr;
  const int count = scandir(in_dir.c_str(), &entries, nullptr, nullptr);
  if (count < 1) {
    std::free(entries);
    std::printf("[!] 資料夾不存在：%s\n", in_dir.c_str());
    return kExitNoFolder;
  }
  // The name alone selects an entry; whatever it is, the conversion will
  // tell (a sub-folder named x.RIX fails to load like a damaged song).
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const std::string name = entries[i]->d_name;
    if (has_rix_suffix(name)) paths.push_back(in_dir + "/" + name);
    std::free(entries[i]);
  }
  std::free(entries);

  const std::string out_dir = out_arg.empty() ? in_dir + "-mid" : out_arg;
  // An existing folder is fine; one that cannot be made shows up as every
  // file's own failure to write.
  mkdir(out_dir.c_str(), 0755);

  // Byte order, whatever order the file system listed the entries in.
  std::sort(paths.begin(), paths.end());

  int converted = 0;
  int empty = 0;
  int failed = 0;
  for (const std::string& path : paths) {
    std::int32_t note_count = 0;
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string out_path = out_dir + "/" + strip_rix_suffix(name) + ".mid";
    const int rc = convert_one(path, out_path, verbose, note_count, options);
    if (rc == kConverted) {
      ++converted;
      std::printf("  [OK]  %s  ->  %s   (%d 音符)\n", path.c_str(),
                  shown_output(out_path, options).c_str(), note_count);
    } else if (rc == kNoNotes) {
      ++empty;
      std::printf("  [空]  %s  (抓到 0 個音符；可能太短或純效果音)\n", path.c_str());
    } else {
      ++failed;
      std::printf("  [失敗 rc=%d]  %s\n", rc, path.c_str());
    }
    flush_line();
  }
  std::printf("批次完成：成功 %d，空樂曲 %d，失敗 %d  → 輸出到 %s/\n", converted, empty, failed,
              out_dir.c_str());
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
  Options options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-v" || arg == "--verbose") {
      verbose = true;
    } else if (arg == "-f" || arg == "--full") {
      options.full = true;
    } else if (arg == "-s" || arg == "--sf2") {
      options.full = options.sf2 = true;
    } else if (arg == "-h" || arg == "--help") {
      print_usage(prog);
      return kExitOk;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) {
    print_usage(prog);
    return kExitUsage;
  }

  std::string in_path = positional[0];
  while (in_path.size() > 1 && in_path.back() == '/') in_path.pop_back();
  const std::string out_arg = positional.size() > 1 ? positional[1] : std::string();

  // The name alone chooses the mode; the file system is not asked.
  if (!has_rix_suffix(in_path)) return convert_folder(in_path, out_arg, verbose, options);

  const std::string out_path = out_arg.empty() ? strip_rix_suffix(in_path) + ".mid" : out_arg;
  std::int32_t note_count = 0;
  const int rc = convert_one(in_path, out_path, verbose, note_count, options);
  if (rc == kConverted) {
    std::printf("  [OK]  %-20s -> %s (%d 音符)\n", in_path.c_str(),
                shown_output(out_path, options).c_str(), note_count);
    return kExitOk;
  }
  if (rc == kNoNotes) {
    std::printf("  [空]  %s\n", in_path.c_str());
    return kExitOk;
  }
  std::printf("  [失敗 rc=%d]  %s\n", rc, in_path.c_str());
  return rc;
}

}  // namespace fmquill
