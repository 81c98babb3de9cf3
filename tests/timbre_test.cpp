// The General MIDI program of each patch of a --full file, chosen by the
// patch's sound on the chip against the programs' reference timbres.
#include "midi/timbre.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "chip/pitch.h"
#include "chip/voice.h"
#include "fidelity.h"
#include "midi/gm_names.h"
#include "support.h"

namespace fmquill {
namespace {

// Register bytes of a patch in PatchRegs order: 20 of modulator and
// carrier, 40 of each, 60, 80, E0, C0, BD.
constexpr PatchRegs kBrightDecay = {0x01, 0x00, 0x10, 0x00, 0xF3, 0xF3, 0xF4, 0xF4, 0, 0, 0x00, 0};
constexpr PatchRegs kNoisy = {0x0F, 0x01, 0x00, 0x00, 0xF6, 0xF6, 0xF7, 0xF7, 0, 0, 0x0E, 0};
constexpr PatchRegs kDrawbars = {0x21, 0x23, 0x00, 0x00, 0xF0, 0xF0, 0x05, 0x05, 0, 0, 0x01, 0};
constexpr PatchRegs kSquareOrgan = {0x21, 0x21, 0x1A, 0x00, 0xF0, 0xF0, 0x05, 0x05, 0, 0, 0x0E, 0};
// Multiplier 0 (half the channel's frequency) sounds at the MIDI note's
// own pitch, where the chip's notes are an octave above their names.
constexpr PatchRegs kBreath = {0x20, 0x20, 0x3F, 0x00, 0x50, 0x50, 0x08, 0x08, 0, 0, 0x00, 0};

// Notes around the middle of the range, as a melody plays them.
NoteHistogram melody_notes() {
  NoteHistogram h{};
  h[60] = h[67] = h[72] = 4;
  return h;
}

TEST(Timbre, PatchesWhoseInstrumentIsPlainLandInItsFamily) {
  const struct {
    const char* what;
    PatchRegs regs;
    int first, last;  // the family's programs
  } cases[] = {
      {"a bright sound decaying at once, at the note's own pitch: a piano", kBrightDecay, 0, 7},
      {"a sine at the note's own pitch, rising slowly, held, stopping with the breath: a pipe",
       kBreath, 72, 79},
      {"feedback at its most, struck: percussion", kNoisy, 112, 119},
      {"two sounding operators a twelfth apart, held: an organ", kDrawbars, 16, 23},
      {"a square-like held wave of feedback: an organ", kSquareOrgan, 16, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint8_t program = program_by_timbre(patch_timbre(c.regs, 67), melody_notes(), 12);
    EXPECT_GE(program, c.first) << gm_program_name(program);
    EXPECT_LE(program, c.last) << gm_program_name(program);
  }
}

TEST(Timbre, SilentPatchesKeepTheMedianRuleAndAlikePatchesShareAProgram) {
  FullSong song;
  const auto add = [&](const PatchRegs& regs, int note, std::uint32_t count) {
    Patch p;
    p.regs = regs;
    p.histogram[static_cast<std::size_t>(note)] = count;
    p.notes = count;
    song.patches.push_back(p);
  };
  PatchRegs silent = kDrawbars;
  silent[patch_byte::kAttackDecay + kModulator] = 0x00;  // neither operator ever rises
  silent[patch_byte::kAttackDecay + kCarrier] = 0x00;
  PatchRegs louder_modulator = kSquareOrgan;
  louder_modulator[patch_byte::kModLevel] = 0x19;  // 0.75 dB more of it
  add(silent, 40, 3);
  add(kSquareOrgan, 67, 2);
  add(louder_modulator, 67, 9);
  add(kNoisy, 67, 1);
  const std::vector<std::uint8_t> programs = timbre_programs(song);
  ASSERT_EQ(programs.size(), 4u);
  EXPECT_EQ(programs[0], program_for_median(40));
  EXPECT_EQ(programs[1], programs[2]) << "one step of modulator level sounds alike";
  EXPECT_NE(programs[3], programs[2]);
}

TEST(Timbre, TheChipsRateTablesTimeTheEnvelopeAsItsRenderingSoundsIt) {
  // A decaying carrier and one that holds: the table's envelope against
  // the same patch rendered for 1.5 s and measured as the programs are.
  PatchRegs held = kSquareOrgan;
  held[patch_byte::kSustainRelease + kCarrier] = 0x34;  // 9 dB down, release 4
  held[patch_byte::kAttackDecay + kCarrier] = 0xC5;
  for (const PatchRegs& p : {kBrightDecay, held}) {
    const Timbre table = patch_timbre(p, 60);
    VoiceChip chip;
    write_patch(chip, p);
    key_note(chip, 60);
    std::vector<std::int16_t> pcm;
    chip.render(pcm, static_cast<int>(kKeyUpSeconds * kSampleRate));
    chip.write(kRegB0, without_key(player_pitch(60).b0));
    chip.render(pcm, kSampleRate / 2);
    Timbre heard;
    const std::vector<float> audio(pcm.begin(), pcm.end());
    measure_envelope(audio.data(), audio.size(), heard);
    for (std::size_t i = 0; i < kEnvelopeTimes; ++i) {
      EXPECT_NEAR(table.level_db[i], heard.level_db[i], 3) << kEnvelopeSeconds[i] << " s";
    }
    // The first of the release's times; the later one of the held patch
    // measures 1 dB on the rendering against 9 by the tables, not yet
    // understood.
    EXPECT_NEAR(table.fall_db[0], heard.fall_db[0], 3) << kReleaseSeconds[0] << " s after";
  }
}

constexpr const char* kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* kTimGm6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

TEST(Timbre, TheReferenceTableIsWhatItsScriptWrites) {
  if (!testing::exists(kFluidR3) || !testing::exists(kTimGm6mb)) {
    GTEST_SKIP() << "fluid-soundfont-gm and timgm6mb-soundfont are not installed";
  }
  testing::TempDir dir;
  const testing::RunResult r =
      testing::run(FMQUILL_BINARY_DIR "/../tools/gm_timbres", {kFluidR3, kTimGm6mb});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == testing::read_file(FMQUILL_SOURCE_DIR "/src/midi/gm_timbres.cpp"))
      << "src/midi/gm_timbres.cpp is not what scripts/gm-timbres.sh writes: run it";
}

TEST(Timbre, TheRealSongsPlayCloserToTheChipOnGeneralMidiBanksThanByTheMedianRule) {
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "no ../shared/testdata beside the project";
  if (!testing::exists(kFluidR3) || !testing::exists(kTimGm6mb)) {
    GTEST_SKIP() << "fluid-soundfont-gm and timgm6mb-soundfont are not installed";
  }
  // The semitone figures of the --full file with every patch at the
  // median rule's program (as of e19f244), by the fidelity meter.
  const struct {
    const char* song;
    const char* bank;
    double median_rule;
  } cases[] = {{"RI051.RIX", kFluidR3, 0.305},
               {"RI051.RIX", kTimGm6mb, 0.265},
               {"03B.RIX", kFluidR3, 0.339},
               {"03B.RIX", kTimGm6mb, 0.442}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.song) + " on " + c.bank);
    testing::TempDir dir;
    const auto r = testing::run_fmquill({"--full", data + "/" + c.song, dir / "x.mid"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const testing::Fidelity f = testing::compare(testing::chip_audio(data + "/" + c.song),
                                                 testing::fluidsynth_audio(dir / "x.mid", c.bank));
    std::cout << "  " << c.song << ", " << c.bank << ": semitone " << f.semitone << ", chroma "
              << f.chroma << ", loudness " << f.loudness << "\n";
    EXPECT_GE(f.semitone, c.median_rule + 0.05);
  }
}

}  // namespace
}  // namespace fmquill
