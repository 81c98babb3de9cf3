#include "convert/lines.h"

#include <cstdarg>
#include <cstdio>

#include "convert/names.h"

namespace fmquill {

namespace {

// The output named in a result line: the MIDI file, and with a bank the
// bank beside it.
std::string shown_output(const std::string& out_path, Mode mode) {
  return mode == Mode::kBank ? out_path + " + " + bank_path_for(out_path) : out_path;
}

}  // namespace

std::string result_line(const std::string& in_path, const std::string& out_path, int rc,
                        std::int32_t note_count, Mode mode) {
  if (rc == kConverted) {
    return format_text("  [OK]  %-20s -> %s (%d 音符)\n", in_path.c_str(),
                       shown_output(out_path, mode).c_str(), note_count);
  }
  if (rc == kNoNotes) return format_text("  [空]  %s\n", in_path.c_str());
  return format_text("  [失敗 rc=%d]  %s\n", rc, in_path.c_str());
}

std::string folder_line(const std::string& in_path, const std::string& out_path, int rc,
                        std::int32_t note_count, Mode mode) {
  if (rc == kConverted) {
    return format_text("  [OK]  %s  ->  %s   (%d 音符)\n", in_path.c_str(),
                       shown_output(out_path, mode).c_str(), note_count);
  }
  if (rc == kNoNotes)
    return format_text("  [空]  %s  (抓到 0 個音符；可能太短或純效果音)\n", in_path.c_str());
  return format_text("  [失敗 rc=%d]  %s\n", rc, in_path.c_str());
}

std::string summary_line(int converted, int empty, int failed, const std::string& out_dir) {
  return format_text("批次完成：成功 %d，空樂曲 %d，失敗 %d  → 輸出到 %s/\n", converted, empty,
                     failed, out_dir.c_str());
}

std::string format_text(const char* fmt, ...) {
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

}  // namespace fmquill
