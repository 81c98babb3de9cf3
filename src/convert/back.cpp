#include "convert/back.h"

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
  if (rc == kOutputFailed && ticks == 0 && reason.empty()) return "  [!] 打不開輸出檔\n";
  if (rc != kConverted && rc != kOutputFailed) return "";
  const Arrangement& a = arrangement;
  std::string lines = format_text("  ticks=%u\n", static_cast<unsigned>(ticks));
  lines += format_text("  voices: %s\n",
                       a.song.rhythm ? "6 channels and the rhythm-mode drums" : "9 channels");
  lines += format_text(
      "  patches: %zu records, %s\n", a.song.instruments.size(),
      own_bank ? "the song's own from its bank beside the file" : "freedoom's General MIDI voices");
  if (own_bank && a.from_bank < a.notes) {
    lines += format_text("  notes on freedoom's voices, their preset not in the bank: %u\n",
                         a.notes - a.from_bank);
  }
  if (a.stolen > 0) {
    lines +=
        format_text("  notes stolen for want of a channel (the quietest gave way): %u\n", a.stolen);
  }
  if (a.delayed > 0) {
    lines +=
        format_text("  notes a tick late for want of a channel (a chord rolled): %u\n", a.delayed);
  }
  if (a.clamped > 0) {
    lines += format_text("  notes moved by octaves into the player's range: %u\n", a.clamped);
  }
  if (a.bends_out > 0) {
    lines +=
        format_text("  notes bent past the player's reach under a held key: %u\n", a.bends_out);
  }
  if (a.depth_lost > 0) {
    lines += format_text(
        "  patches whose tremolo or vibrato depth is lost (the player clears BD's depth): %u\n",
        a.depth_lost);
  }
  if (a.drums_dropped > 0) {
    lines += format_text("  drum hits of keys no voice plays: %u\n", a.drums_dropped);
  }
  if (unreleased > 0) {
    lines += format_text("  notes never released, ended at the file's end: %u\n", unreleased);
  }
  return lines;
}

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
  if (bank != nullptr) carried = read_carried_patches(*bank);
  r.own_bank = carried.ok;
  r.arrangement = arrange_score(score, carried.ok ? &carried.carried : nullptr);
  const Arrangement& a = r.arrangement;
  r.notes = static_cast<std::int32_t>(a.notes);
  if (a.too_many_patches) {
    r.rc = kOutputFailed;
    r.reason = format_text("音色 %zu 個，RIX 最多 256 個", a.song.instruments.size());
    return c;
  }
  if (a.notes == 0) {
    r.rc = kNoNotes;
    return c;
  }
  RixWritten w = write_rix_song(a.song);
  const RixCheck check =
      w.fault == RixFault::kNone ? check_rix_song(a.song, song_bytes(w.bytes)) : RixCheck{w.fault};
  r.ticks = check.played_ticks;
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

BackResult compose_rix_file(const std::string& in_path, const std::string& out_path,
                            std::string& written_path) {
  written_path = out_path.empty() ? rix_path_for(in_path) : out_path;
  std::vector<std::uint8_t> midi, bank;
  if (!read_regular_file(in_path, midi)) {
    BackResult r;
    r.rc = kLoadFailed;
    r.reason = "讀不到檔案";
    return r;
  }
  const bool has_bank = read_regular_file(bank_path_for(in_path), bank);
  Composed c = compose_rix(midi, has_bank ? &bank : nullptr);
  if (c.result.rc != kConverted) return c.result;
  sys::FileIdentity there;
  if (out_path.empty() && sys::identify_path(written_path, there)) {
    c.result.rc = kOutputFailed;
    c.result.reason =
        format_text("%s 已經存在，不覆蓋；要寫到那裡請指名輸出檔", written_path.c_str());
    return c.result;
  }
  if (!write_file(written_path, c.rix)) {
    c.result.rc = kOutputFailed;
    c.result.reason.clear();
    c.result.ticks = 0;
  }
  return c.result;
}

std::string back_line(const std::string& in_path, const std::string& out_path,
                      const BackResult& r) {
  if (r.rc == kConverted || r.rc == kNoNotes || r.reason.empty()) {
    return result_line(in_path, out_path, r.rc, r.notes, Mode::kPlain);
  }
  return format_text("  [失敗 rc=%d]  %s  (%s)\n", r.rc, in_path.c_str(), r.reason.c_str());
}

}  // namespace fmquill
