/*
 * Composes a RIX song in memory from a MIDI file, then writes it either as a file of its own or
 * inside a copy of an MKF archive. Both ways run the same composition first and go on to output
 * only when its rc is kConverted. One BackResult travels through all the steps: composition fills
 * in its counts and ticks, and a later step that fails turns its rc to kOutputFailed. The text
 * functions then read rc, reason and ticks together to choose what the user sees.
 */
#include "convert/back.h"

#include "convert/archive.h"
#include "convert/lines.h"
#include "convert/names.h"
#include "io/file.h"
#include "io/system.h"
#include "midi/score.h"
#include "midi/smf_reader.h"
#include "rix/check.h"
#include "rix/song_writer.h"
#include "sf2/carried.h"

namespace fmquill {

std::string BackResult::diagnostic() const {
  if (rc == kLoadFailed) return "  [!] 載入失敗\n";
  // Zero ticks with an empty reason is the state write_out leaves when the file could not be
  // written. Other output failures carry a reason and go on to the counts below.
  if (rc == kOutputFailed && ticks == 0 && reason.empty()) return "  [!] 打不開輸出檔\n";
  if (rc != kConverted && rc != kOutputFailed) return "";
  const Arrangement& a = arrangement;
  std::string lines = format_text("  ticks=%u\n", static_cast<unsigned>(ticks));
  lines += format_text("  聲部：%s\n", a.song.rhythm ? "6 個聲道加節奏模式的鼓" : "9 個聲道");
  lines += format_text(
      "  音色：%u 筆，%s\n", static_cast<unsigned>(a.song.instruments.size()),
      own_bank ? "取自檔案旁的音色庫，歌曲自己的音色" : "freedoom 的 General MIDI 音色");
  // The comparison also keeps the subtraction below from wrapping, since both counts print as
  // unsigned.
  if (own_bank && a.from_bank < a.notes) {
    lines +=
        format_text("  音色庫裡沒有其音色、改用 freedoom 音色的音符：%u\n", a.notes - a.from_bank);
  }
  if (a.stolen > 0) {
    lines += format_text("  聲道不夠而被搶走的音符（讓出最小聲的）：%u\n", a.stolen);
  }
  if (a.delayed > 0) {
    lines += format_text("  聲道不夠而晚一個 tick 的音符（和弦分散奏出）：%u\n", a.delayed);
  }
  if (a.clamped > 0) {
    lines += format_text("  移了八度才落入播放器音域的音符：%u\n", a.clamped);
  }
  if (a.bends_out > 0) {
    lines += format_text("  按住時彎音超出播放器範圍的音符：%u\n", a.bends_out);
  }
  if (a.depth_lost > 0) {
    lines += format_text("  失去音量顫音或音高顫音深度的音色（播放器會清掉 BD 的深度位元）：%u\n",
                         a.depth_lost);
  }
  if (a.drums_dropped > 0) {
    lines += format_text("  沒有音色可奏的鼓鍵敲擊：%u\n", a.drums_dropped);
  }
  if (a.silent_tom) {
    lines += "  先無聲敲了一下通鼓，小鼓、腳踏鈸和鈸才響得出來（播放器只在敲通鼓時給它們音高）\n";
  }
  if (a.cut > 0) {
    lines += format_text("  超過播放器上限 %u tick 而略去的音符：%u\n",
                         static_cast<unsigned>(kMaxTicks), a.cut);
  }
  if (unreleased > 0) {
    lines += format_text("  從未放開、在檔案結尾結束的音符：%u\n", unreleased);
  }
  return lines;
}

BackResult unreadable_midi() {
  BackResult r;
  r.rc = kLoadFailed;
  r.reason = "讀不到檔案";
  return r;
}

// Runs in stages, each returning early with rc set: parse, arrange, write, then play back and
// compare. The rix bytes are filled in only at the very end, so after any failure they are empty.
Composed compose_rix(const std::vector<std::uint8_t>& midi, const std::vector<std::uint8_t>* bank) {
  Composed c;
  BackResult& r = c.result;
  const MidiFile file = read_smf(midi);
  if (!file.ok()) {
    r.rc = kLoadFailed;
    r.reason = midi_fault_text(file);
    return c;
  }
  const Score score = make_score(file);
  r.unreleased = score.unreleased;
  CarriedBank carried;
  // With no bank, or one that carries no usable patches, the arranger gets a null pointer; this is
  // not an error.
  if (bank != nullptr) carried = read_carried_patches(*bank);
  r.own_bank = carried.ok;
  r.arrangement = arrange_score(score, carried.ok ? &carried.carried : nullptr);
  const Arrangement& a = r.arrangement;
  r.notes = static_cast<std::int32_t>(a.notes);
  // Tested before the song is written, because the format has room for 256 instruments at most.
  if (a.too_many_patches) {
    r.rc = kOutputFailed;
    r.reason = format_text("音色 %u 個，RIX 最多 256 個",
                           static_cast<unsigned>(a.song.instruments.size()));
    return c;
  }
  if (a.notes == 0) {
    r.rc = kNoNotes;
    return c;
  }
  RixWritten w = write_rix_song(a.song);
  // A song the writer refused is not played; its fault is wrapped in a RixCheck so that the test
  // below handles both cases.
  const RixCheck check =
      w.fault == RixFault::kNone ? check_rix_song(a.song, song_bytes(w.bytes)) : RixCheck{w.fault};
  r.ticks = check.played_ticks;
  // The song must be written, play, match what was meant and last the same number of ticks;
  // failing one of these is enough to withhold it.
  if (w.fault != RixFault::kNone || check.rc != kConverted || !check.same ||
      check.meant_ticks != check.played_ticks) {
    // Never a song that plays other than it says.
    r.rc = kOutputFailed;
    r.reason = format_text("播放器播出的與寫入的不符（第 %d tick），未寫出", check.tick);
    return c;
  }
  r.rc = kConverted;
  c.rix = std::move(w.bytes);
  return c;
}

namespace {

// The song of the MIDI file at in_path, with the bank beside it.
Composed compose_file(const std::string& in_path) {
  std::vector<std::uint8_t> midi, bank;
  if (!read_regular_file(in_path, midi)) {
    Composed c;
    c.result = unreadable_midi();
    return c;
  }
  const bool has_bank = read_regular_file(bank_path_for(in_path), bank);
  return compose_rix(midi, has_bank ? &bank : nullptr);
}

// Writes bytes at path, which, where not named (a default), must not be
// there already.
void write_out(BackResult& r, const std::string& path, bool named,
               const std::vector<std::uint8_t>& bytes) {
  sys::FileIdentity there;
  // Only a default path is guarded; a path the user named is overwritten.
  if (!named && sys::identify_path(path, there)) {
    r.rc = kOutputFailed;
    r.reason = format_text("%s 已經存在，不覆蓋；要寫到那裡請指名輸出檔", path.c_str());
    return;
  }
  if (!write_file(path, bytes)) {
    r.rc = kOutputFailed;
    // Clearing both reason and ticks makes diagnostic() print its line about an output that cannot
    // be opened, and back_line() use the ordinary result line.
    r.reason.clear();
    r.ticks = 0;
  }
}

}  // namespace

BackResult compose_rix_file(const std::string& in_path, const std::string& out_path,
                            std::string& written_path) {
  written_path = out_path.empty() ? rix_path_for(in_path) : out_path;
  Composed c = compose_file(in_path);
  if (c.result.rc == kConverted) write_out(c.result, written_path, !out_path.empty(), c.rix);
  return c.result;
}

EntryTarget entry_target(const std::string& target) {
  EntryTarget t;
  // The last '#' divides the target, so the archive's path may itself contain one. "MUS.MKF#007"
  // has its '#' at 7 and a size of 11; the difference of 4 counts the '#' and three digits, and
  // the number is 7.
  const std::size_t hash = target.rfind('#');
  // At most nine digits: any entry number of a 32-bit index, no overflow.
  if (hash == std::string::npos || hash + 1 == target.size() || target.size() - hash > 10) {
    return t;
  }
  std::uint32_t n = 0;
  for (std::size_t i = hash + 1; i < target.size(); ++i) {
    if (target[i] < '0' || target[i] > '9') return t;
    n = n * 10 + static_cast<std::uint32_t>(target[i] - '0');
  }
  // Filled in before the suffix is tested, so archive may be set while ok is still false; callers
  // must look at ok first.
  t.archive = target.substr(0, hash);
  if (!has_mkf_suffix(t.archive)) return t;
  t.number = n;
  t.ok = true;
  return t;
}

std::string replaced_archive_path(const std::string& archive, std::uint32_t number) {
  // The suffix is cut from the original string, which keeps its case: "mus.mkf" and 7 give
  // "mus-007.mkf". Three digits are a minimum, so entry 1234 gives "-1234".
  const std::string stem = strip_mkf_suffix(archive);
  return format_text("%s-%03u%s", stem.c_str(), static_cast<unsigned>(number),
                     archive.substr(stem.size()).c_str());
}

BackResult compose_into_archive(const std::string& in_path, const EntryTarget& target,
                                const std::string& out_path, std::string& written_path) {
  written_path = out_path.empty() ? replaced_archive_path(target.archive, target.number) : out_path;
  Composed c = compose_file(in_path);
  BackResult& r = c.result;
  if (r.rc != kConverted) return r;
  std::vector<std::uint8_t> archive;
  if (!read_regular_file(target.archive, archive)) {
    r.rc = kOutputFailed;
    r.reason = format_text("讀不到 MKF 檔：%s", target.archive.c_str());
    return r;
  }
  sys::FileIdentity original, out;
  // Equal paths are caught at once; the identities catch another spelling of the same file or a
  // link to it. An output that does not exist yet has no identity and passes. This must come
  // before write_out, which would replace a named output.
  if (written_path == target.archive ||
      (sys::identify_path(target.archive, original) && sys::identify_path(written_path, out) &&
       original.same_file(out))) {
    r.rc = kOutputFailed;
    r.reason = format_text("不改原來的 %s；請指名另一個輸出檔", target.archive.c_str());
    return r;
  }
  const ReplacedArchive replaced =
      replace_archive_entry(song_bytes(archive), target.number, song_bytes(c.rix));
  const char* a = target.archive.c_str();
  const unsigned n = target.number;
  // Success returns from inside the switch. The other cases only set the reason and share the
  // kOutputFailed below, since rc is still kConverted from the composition.
  switch (replaced.fault) {
    case ReplacedArchive::kNone:
      write_out(r, written_path, !out_path.empty(), replaced.bytes);
      return r;
    case ReplacedArchive::kBadIndex:
      r.reason = format_text("%s 的索引不對，沒有任何一首", a);
      break;
    case ReplacedArchive::kNoSuchEntry:
      r.reason = format_text("%s 沒有第 %u 首", a, n);
      break;
    case ReplacedArchive::kBadEntry:
      r.reason = format_text("%s 第 %u 首的位置超出檔案", a, n);
      break;
    case ReplacedArchive::kTooLarge:
      r.reason = format_text("換上新歌後 %s 超過 4 GiB", a);
      break;
  }
  r.rc = kOutputFailed;
  return r;
}

std::string back_line(const std::string& in_path, const std::string& out_path,
                      const BackResult& r) {
  // A failure without a reason has nothing to add in brackets, so it takes the same line as a
  // conversion the other way.
  if (r.rc == kConverted || r.rc == kNoNotes || r.reason.empty()) {
    return result_line(in_path, out_path, r.rc, r.notes, Mode::kPlain);
  }
  return format_text("  [失敗 rc=%d]  %s  (%s)\n", r.rc, in_path.c_str(), r.reason.c_str());
}

}  // namespace fmquill
