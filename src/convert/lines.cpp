/*
 * Turns result codes and fault records into the Chinese text reported for a song, a folder or an
 * archive. Texts that carry a path or a number go through format_text, which sizes the string to
 * fit, so a long path is not cut. Nothing here prints or keeps state: the caller gets a string and
 * outputs it. The *_line functions end their text with a newline, while midi_fault_text returns a
 * bare phrase to be set inside a line. A fault value of kNone gives an empty string.
 */
#include "convert/lines.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "convert/names.h"

namespace fmquill {

namespace {

// The output named in a result line: the MIDI file, and with a bank the
// bank beside it.
std::string shown_output(const std::string& out_path, Mode mode) {
  // With a bank, "out/x.mid" shows as "out/x.mid + out/x.sf2".
  return mode == Mode::kBank ? out_path + " + " + bank_path_for(out_path) : out_path;
}

}  // namespace

// Every rc but kConverted and kNoNotes falls through to the failure line, which shows the number
// itself. note_count and mode matter only on success.
std::string result_line(const std::string& in_path, const std::string& out_path, int rc,
                        std::int32_t note_count, Mode mode) {
  if (rc == kConverted) {
    // %-20s pads to 20 bytes, not columns, so a name with multi-byte UTF-8 characters gets less
    // visible padding.
    return format_text("  [OK]  %-20s -> %s (%d 音符)\n", in_path.c_str(),
                       shown_output(out_path, mode).c_str(), note_count);
  }
  if (rc == kNoNotes) return format_text("  [空]  %s\n", in_path.c_str());
  return format_text("  [失敗 rc=%d]  %s\n", rc, in_path.c_str());
}

// Splits rc three ways exactly as Tally::count does, so the lines of a folder add up to the counts
// in its summary_line.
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

std::string folder_unlisted_line(const std::string& path) {
  return format_text("[!] 資料夾不存在：%s\n", path.c_str());
}

std::string archive_unreadable_line(const std::string& path) {
  return format_text("[!] 讀不到 MKF 檔：%s\n", path.c_str());
}

std::string archive_fault_line(const std::string& path, const ArchiveIndex& index) {
  const char* p = path.c_str();
  // Variadic arguments are not converted to what the format expects, so the size is cast to the
  // exact type that PRIu64 stands for.
  const auto size = static_cast<std::uint64_t>(index.file_bytes);
  switch (index.fault) {
    case IndexFault::kEmptyFile:
      return format_text("[!] MKF 檔是空的：%s\n", p);
    case IndexFault::kTooShort:
      return format_text("[!] MKF 檔太短，放不下索引：%s（只有 %" PRIu64 " 位元組）\n", p, size);
    case IndexFault::kBadSize:
      return format_text("[!] MKF 檔的索引長度不對：%s（%" PRIu32
                         " 位元組，應是 4 的倍數且不小於 4）\n",
                         p, index.index_bytes);
    case IndexFault::kPastTheEnd:
      return format_text("[!] MKF 檔的索引超出檔尾：%s（索引 %" PRIu32 " 位元組，檔案只有 %" PRIu64
                         " 位元組）\n",
                         p, index.index_bytes, size);
    // Listed instead of a default, so that a compiler warning about unhandled enumerators can
    // point here when a fault is added.
    case IndexFault::kNone:
      break;
  }
  return std::string();
}

// Only the reason varies; it is put together first, then wrapped in the failure form of
// folder_line with kLoadFailed as the code.
std::string entry_fault_line(const std::string& label, const ArchiveEntry& entry,
                             const ArchiveIndex& index) {
  const auto size = static_cast<std::uint64_t>(index.file_bytes);
  std::string why;
  switch (entry.fault) {
    case EntryFault::kStartPastEnd:
      why = format_text("起點 %" PRIu64 " 超出檔尾 %" PRIu64, entry.start, size);
      break;
    case EntryFault::kStartInIndex:
      why = format_text("起點 %" PRIu64 " 落在索引裡，索引有 %" PRIu32 " 位元組", entry.start,
                        index.index_bytes);
      break;
    case EntryFault::kEndPastEnd:
      why = format_text("終點 %" PRIu64 " 超出檔尾 %" PRIu64, entry.end, size);
      break;
    case EntryFault::kBackwards:
      // The end comes first in the sentence, so the arguments are in that order too: start 500 and
      // end 300 read as end 300 before start 500.
      why = format_text("終點 %" PRIu64 " 在起點 %" PRIu64 " 之前", entry.end, entry.start);
      break;
    case EntryFault::kNone:
    // An empty entry gets no text here, so a caller that wants a line for it has to take one from
    // elsewhere.
    case EntryFault::kEmpty:
      return std::string();
  }
  return format_text("  [失敗 rc=%d]  %s  (%s)\n", kLoadFailed, label.c_str(), why.c_str());
}

// fault_offset and fault_value are read by fault: the value is a header length, a format, a track
// or event length, or the offending byte, and cases without a use for them ignore both.
std::string midi_fault_text(const MidiFile& file) {
  const auto at = static_cast<std::uint64_t>(file.fault_offset);
  const std::uint32_t value = file.fault_value;
  switch (file.fault) {
    case MidiFault::kEmpty:
      return "檔案是空的";
    case MidiFault::kNotMidi:
      return "不是 MIDI 檔（開頭不是 MThd）";
    case MidiFault::kTruncated:
      return format_text("檔案不完整，在第 %" PRIu64 " 位元組中斷", at);
    case MidiFault::kShortHeader:
      return format_text("檔頭長度 %" PRIu32 " 不足 6 位元組", value);
    case MidiFault::kFormat2:
      return "不支援格式 2 的 MIDI 檔（多首獨立樂曲）";
    case MidiFault::kUnknownFormat:
      return format_text("不認得的 MIDI 格式 %" PRIu32, value);
    case MidiFault::kSmpte:
      return "不支援 SMPTE 時間碼的 MIDI 檔";
    case MidiFault::kZeroDivision:
      return "每四分音符 0 個 tick，無法計時";
    case MidiFault::kNoTracks:
      return "MIDI 檔沒有音軌";
    case MidiFault::kTrackPastEnd:
      return format_text("第 %" PRIu64 " 位元組的音軌長度 %" PRIu32 " 超出檔尾", at, value);
    case MidiFault::kNoStatus:
      return format_text("第 %" PRIu64 " 位元組缺少狀態位元組", at);
    case MidiFault::kBadStatus:
      // Two hex digits at least, so a byte of 5 prints as 0x05 and 0xF4 as 0xF4.
      return format_text("第 %" PRIu64 " 位元組是不該出現的狀態位元組 0x%02" PRIX32, at, value);
    case MidiFault::kBadData:
      return format_text("第 %" PRIu64 " 位元組的資料位元組 0x%02" PRIX32 " 超過 0x7F", at, value);
    case MidiFault::kLongQuantity:
      return format_text("第 %" PRIu64 " 位元組的時間差或長度超過 4 個位元組", at);
    case MidiFault::kLengthPastEnd:
      return format_text("第 %" PRIu64 " 位元組的事件長度 %" PRIu32 " 超出音軌", at, value);
    case MidiFault::kTooLong:
      return format_text("第 %" PRIu64 " 位元組的事件離開頭太遠", at);
    case MidiFault::kNone:
      break;
  }
  return std::string();
}

// Formats twice: a first pass with no buffer only measures, the second writes into a string of
// that length.
std::string format_text(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy, taken beforehand.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  // vsnprintf returns a negative number on an encoding error; that gives an empty string, as an
  // empty text does.
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  // The size passed counts the terminator: for "abc", n is 3 and the limit 4. The extra byte lands
  // on the string's own closing '\0', and a limit of n would lose the last character.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

}  // namespace fmquill
