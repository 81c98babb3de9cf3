/*
 * Gives the tests scratch folders, whole-file reads and writes, and real programs to run and
 * inspect. Every program starts through run(), which forks, sends the child's output into files in
 * a TempDir of its own and reads them back once the child has ended. The wrappers for midicsv and
 * python3-mido turn a failed run into an empty string. The other functions build or alter song
 * bytes in memory to compare results with. A TempDir must outlive the use of paths made from it,
 * since its destructor deletes the folder.
 */
#include "support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fmquill::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "fmquill-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer; path_ takes the finished
  // name only on success.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the test program.
  fs::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  // A file that is empty or did not open inserts nothing here, so both come back as an empty
  // string.
  s << f.rdbuf();
  return s.str();
}

SongFile file_bytes(const std::string& path) {
  const std::string s = read_file(path);
  return SongFile{std::vector<std::uint8_t>(s.begin(), s.end())};
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  TempDir capture;
  const std::string out_path = capture / "stdout";
  const std::string err_path = capture / "stderr";

  std::vector<std::string> argv_strings = options.wrapper;
  const bool wrapped = !argv_strings.empty();
  argv_strings.push_back(program);
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once argv_strings is complete, as a later push_back could move the
  // strings and leave them dangling.
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::string name = options.argv0 != nullptr ? options.argv0 : program;
  // Under a wrapper, argv[0] has to stay the wrapper's own name, so options.argv0 has no effect
  // there.
  if (!wrapped) argv[0] = name.data();
  const std::string exe = wrapped ? argv_strings[0] : program;

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    // Opened before the chdir below, so the capture paths do not depend on options.cwd; a relative
    // program path, however, is looked up from there.
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice. Setup failures give 126, a failed exec 127.
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      // The limit and the ignored signal both survive exec. The limit also covers the captured
      // stdout and stderr, which are ordinary files.
      setrlimit(RLIMIT_FSIZE, &limit);
      std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    }
    if (wrapped) {
      // A wrapper may be a bare name found on PATH; program is taken as a path.
      execvp(exe.c_str(), argv.data());
    } else {
      execv(exe.c_str(), argv.data());
    }
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  RunResult r;
  // An exit code of 3 gives 3; death by SIGSEGV (11) gives 139.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Capturing in files rather than pipes means large output cannot fill a pipe and stall the child
  // while the parent waits.
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

RunResult run_fmquill(const std::vector<std::string>& args, const std::string& cwd,
                      const RunOptions& options) {
  RunOptions o = options;
  // The cwd argument replaces whatever options.cwd held; the other options pass through.
  o.cwd = cwd;
  return run(FMQUILL_BIN, args, o);
}

std::string summary(int ok, int empty, int failed, const std::string& out_dir) {
  return "批次完成：成功 " + std::to_string(ok) + "，空樂曲 " + std::to_string(empty) + "，失敗 " +
         std::to_string(failed) + "  → 輸出到 " + out_dir + "/\n";
}

std::string midicsv(const std::string& path) {
  const RunResult r = run("/usr/bin/midicsv", {path});
  // A machine without midicsv gives status 127 and so an empty string too.
  return r.status == 0 ? r.out : std::string();
}

std::string music_of(const std::string& path) {
  std::istringstream lines(midicsv(path));
  std::string out, line;
  while (std::getline(lines, line)) {
    // Matches only at the start of the line, so track 11 ("11, ") is not taken for track 1.
    const bool conductor = line.rfind("1, ", 0) == 0;
    if (conductor && (line.find(", Title_t, ") != std::string::npos ||
                      line.find(", Text_t, ") != std::string::npos)) {
      continue;
    }
    out += line + "\n";
  }
  return out;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  // Unsigned, so that a byte such as 0x90 shifts to 9 instead of a negative index.
  for (unsigned char b : bytes) {
    if (!s.empty()) s += ' ';
    s += digits[b >> 4];
    s += digits[b & 0x0F];
  }
  return s;
}

std::string one_note_midi(int note) {
  // The length is passed because the literal is full of zero bytes. The track's 0x16 is 22 bytes:
  // 7 of tempo, 3 of program, 8 of notes, 4 of end.
  std::string bytes(
      "MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x16"  // format 0, one track, 96
      "\0\xFF\x51\3\x14\xED\x25"                  // tempo 1,371,429 us
      "\0\xC0\x1F"                                // program 31 on channel 0
      "\0\x90\x3C\x6E\x0A\x80\x3C\0"              // note 60 from 0 to 10
      "\0\xFF\x2F\0",
      44);
  // Bytes 34 and 38 are the keys of the note-on and note-off; they must change together, and stay
  // within 0-127 to be MIDI data bytes.
  bytes[34] = bytes[38] = static_cast<char>(note);
  return bytes;
}

std::string testdata_dir() {
  std::error_code ignored;
  return fs::is_directory(FMQUILL_TESTDATA, ignored) ? std::string(FMQUILL_TESTDATA)
                                                     : std::string();
}

// Re-saves a MIDI file with python3-mido: "merge" into one track of format
// 0, every message with its status byte (no running status); "split" into
// format 1, the meta events in the first track and each channel in a track
// of its own after it, all ending where the file did; "transpose" as
// "merge", every melodic note two semitones up.
const char kResave[] = R"(
import sys, mido
src = mido.MidiFile(sys.argv[1])
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)
def track(events, end):
    body, now = b'', 0
    for t, m in events:
        body += vlq(t - now) + bytes(m.bytes())
        now = t
    body += vlq(end - now) + bytes([0xFF, 0x2F, 0])
    return b'MTrk' + len(body).to_bytes(4, 'big') + body
events, end = [], 0
for n, tr in enumerate(src.tracks):
    now = 0
    for m in tr:
        now += m.time
        if m.type != 'end_of_track':
            events.append((now, n, len(events), m))
    end = max(end, now)
events.sort(key=lambda e: (e[0], e[1], e[2]))
up = {'transpose': 2, 'octave': -12}.get(sys.argv[3], 0)
if up:
    events = [(t, n, i, m.copy(note=min(127, max(0, m.note + up)))
               if m.type in ('note_on', 'note_off') and m.channel != 9 else m)
              for t, n, i, m in events]
if sys.argv[3] in ('merge', 'transpose', 'octave'):
    tracks = [track([(t, m) for t, _, _, m in events], end)]
else:
    tracks = [track([(t, m) for t, _, _, m in events if m.is_meta], end)]
    for c in range(16):
        part = [(t, m) for t, _, _, m in events if not m.is_meta and m.channel == c]
        if part:
            tracks.append(track(part, end))
fmt = 0 if len(tracks) == 1 else 1
head = b'MThd' + (6).to_bytes(4, 'big') + fmt.to_bytes(2, 'big') + len(tracks).to_bytes(2, 'big')
open(sys.argv[2], 'wb').write(head + src.ticks_per_beat.to_bytes(2, 'big') + b''.join(tracks))
)";

std::string mido_resaved(const std::string& path, const char* how) {
  const std::string out = path + "." + how + ".mid";
  // After -c and the script, path, out and how become sys.argv[1] to [3]. The script treats a how
  // it does not know as "split".
  const auto r = run("/usr/bin/python3", {"-c", kResave, path, out, how});
  return r.status == 0 ? out : std::string();
}

std::string transposed_song(std::string bytes, int semitones) {
  if (bytes.size() < 14) return bytes;
  // Bytes 12 and 13 hold the offset of the events, low byte first: 0x40 0x01 is 0x140.
  const std::size_t events = static_cast<std::uint8_t>(bytes[12]) |
                             static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[13])) << 8;
  const bool rhythm = bytes[2] != 0;
  for (std::size_t at = events; at + 1 < bytes.size(); at += 2) {
    const int param = static_cast<std::uint8_t>(bytes[at]);
    const int ctrl = static_cast<std::uint8_t>(bytes[at + 1]);
    if (ctrl == 0x80) break;
    const int channel = ctrl - 0xC0;
    // Only controls 0xC0-0xC8 are changed, and in rhythm mode only 0xC0-0xC5; params under 12 stay
    // as they are.
    if (channel < 0 || channel > 8 || (rhythm && channel >= 6) || param < 12) continue;
    // Moved by 2, param 60 becomes 62 and 106 stops at 107; moved by -2, 13 stops at 12.
    bytes[at] = static_cast<char>(std::clamp(param + semitones, 12, 107));
  }
  return bytes;
}

}  // namespace fmquill::testing
