#include "convert/convert.h"

#include <cstdio>
#include <cstdlib>

#include "convert/names.h"
#include "io/file.h"
#include "midi/full_writer.h"
#include "midi/gm_names.h"
#include "midi/midi_writer.h"
#include "midi/plan.h"
#include "midi/timbre.h"
#include "midi/timbre_choice.h"
#include "midi/translate.h"
#include "sf2/bank.h"

namespace fmquill {

std::string Result::diagnostic() const {
  switch (rc) {
    case kConverted: {
      char line[128];
      std::snprintf(line, sizeof line, "  ticks=%u\n", static_cast<unsigned>(ticks));
      std::string lines = line + beat;
      for (std::size_t i = 0; i < programs.size(); ++i) {
        const PatchProgram& p = programs[i];
        std::snprintf(line, sizeof line, "  patch %zu: %u %s (median note %d", i,
                      unsigned{p.program}, gm_program_name(p.program), p.median_note);
        lines += line;
        if (p.timbre_note >= 0 && p.timbre_note != p.median_note) {
          std::snprintf(line, sizeof line, ", timbre measured at note %d", p.timbre_note);
          lines += line;
        }
        lines += ")\n";
      }
      return lines;
    }
    case kNoPlayer:
      return "  [!] factory 回傳空\n";
    case kLoadFailed:
      return "  [!] 載入失敗\n";
    case kOutputFailed:
      return "  [!] 打不開輸出檔\n";
    default:
      return "";
  }
}

Converted convert_song(SongBytes song, Mode mode, Roll roll, const ConvertOptions& options) {
  // The emulator's snare, cymbal and hi-hat noise comes from the C
  // library's rand(), and the bank renders those drums: every conversion
  // starts from the seed a fresh process has, so that its files depend
  // on the song and the mode alone, not on what was converted before it
  // (in a folder, or in the page).
  std::srand(1);
  Converted out;
  Result& r = out.result;
  if (mode == Mode::kPlain) {
    // The file is written as the song plays; the notes are kept only for
    // a roll.
    PlainFileWriter writer(song.size);
    NoteList kept;
    BothSinks both(writer, kept);
    r.rc = stream_song(song, roll == Roll::kNotes ? static_cast<NoteSink&>(both) : writer, r.ticks);
    if (r.rc != kConverted) return out;
    if (writer.notes() == 0) {
      r.rc = kNoNotes;
      return out;
    }
    r.notes = static_cast<std::int32_t>(writer.notes());
    out.midi = writer.file();
    if (roll == Roll::kNotes) out.roll = plain_roll(kept.notes());
    return out;
  }

  // The chip the patches' sounds are measured on is made before the
  // player's: AdPlug builds its emulator's tables for the first chip
  // alive and frees them with the last, so that the player, the analysis
  // and the bank's renderings share one build of them (1.5 M
  // instructions each) rather than each making its own.
  VoiceChip analysis(kAnalysisRate);
  FullSong full;
  r.rc = full_song(song, full);
  if (r.rc != kConverted) return out;
  r.ticks = full.ticks;
  if (full.notes == 0) {
    r.rc = kNoNotes;
    return out;
  }
  r.notes = static_cast<std::int32_t>(full.notes);
  const Plan plan = make_plan(full, mode == Mode::kBank, &analysis, options.timbre_cache);
  for (std::size_t i = 0; i < plan.presets.size(); ++i) {
    const Patch& p = full.patches[i];
    r.programs.push_back(PatchProgram{plan.presets[i].program, median_note(p.histogram, p.notes),
                                      patch_sounds(p.regs) ? timbre_note(p) : -1});
  }
  if (mode == Mode::kBank) {
    out.bank =
        build_bank(full, plan, options.sample_budget, options.bank_cache, options.title.name);
    if (out.bank.empty()) {
      r.rc = kOutputFailed;
      return out;
    }
  }
  out.midi = build_full_midi_file(full, plan, options.title);
  r.beat = describe_beat(plan.tempo.beat());
  if (roll == Roll::kNotes) out.roll = full_roll(full, plan);
  return out;
}

Written convert_file(const std::string& in_path, const std::string& out_path, Mode mode,
                     const ConvertOptions& options) {
  Written out;
  std::vector<std::uint8_t> bytes;
  if (!read_regular_file(in_path, bytes)) return out;  // kLoadFailed
  ConvertOptions titled = options;
  if (titled.title.name.empty() && titled.title.source.empty()) titled.title = song_title(in_path);
  return write_converted(convert_song(song_bytes(bytes), mode, Roll::kNone, titled), out_path,
                         mode);
}

Written write_converted(const Converted& c, const std::string& out_path, Mode mode) {
  Written out;
  out.result = c.result;
  if (c.result.rc != kConverted) return out;
  // The pair belongs together: the bank first, and no bank left behind
  // when the MIDI file then fails.
  const std::string bank_path = mode == Mode::kBank ? bank_path_for(out_path) : std::string();
  if (mode == Mode::kBank && !write_file(bank_path, c.bank)) {
    out.result.rc = kOutputFailed;
    return out;
  }
  if (!write_file(out_path, c.midi)) {
    if (mode == Mode::kBank) remove_regular_file(bank_path);
    out.result.rc = kOutputFailed;
    return out;
  }
  out.paths.push_back(out_path);
  if (mode == Mode::kBank) out.paths.push_back(bank_path);
  return out;
}

}  // namespace fmquill
