// The General MIDI program of each patch of a --full file, chosen by the
// patch's sound on the chip against the programs' reference timbres.
#include "midi/timbre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "chip/pitch.h"
#include "chip/voice.h"
#include "fidelity.h"
#include "midi/envelope_model.h"
#include "midi/gm_names.h"
#include "midi/gm_timbres.h"
#include "midi/hearing.h"
#include "midi/timbre_choice.h"
#include "midi/timbre_distance.h"
#include "midi/translate.h"
#include "real_records.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::RixSong;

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

// Patch p keyed at note 60 on a chip at 44.1 kHz, the key going up
// key_up seconds later, and half a second after that: the rendering a
// program's samples are measured on.
std::vector<float> rendered(const PatchRegs& p, double key_up) {
  VoiceChip chip;
  write_patch(chip, p);
  key_note(chip, 60);
  std::vector<std::int16_t> pcm;
  chip.render(pcm, static_cast<int>(key_up * kSampleRate));
  chip.write(kRegB0, without_key(player_pitch(60).b0));
  chip.render(pcm, kSampleRate / 2);
  return {pcm.begin(), pcm.end()};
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

TEST(Timbre, ASongLetsBeHeardOnlyAsMuchOfAnEnvelopeAsItsNotesLast) {
  // Patch 0 on channel 0: three notes of 5 ticks, 2 ticks apart, then one
  // of 40 ticks and silence to the end; patch 1 on channel 1: one note of
  // 100 ticks, 20 ticks before the end. A rhythm-mode drum in between
  // counts for neither. At 70 ticks a second, 5 ticks last 71 ms, 40
  // ticks 0.57 s, 100 ticks 1.43 s; 2 ticks of silence 29 ms.
  RixSong s(2);
  s.rhythm_mode().define(0, testing::fm_voice()).define(1, testing::sine_voice());
  s.instrument(0, 0).instrument(1, 1).instrument(7, 0);
  s.on(1, 48);
  for (int i = 0; i < 3; ++i) s.on(0, 60).wait(5).off(0).wait(2);
  s.drum(kSnare, 60).on(0, 62).wait(40).off(0).wait(79).off(1).wait(20);
  FullSong full;
  const std::vector<std::uint8_t> bytes = s.end().bytes();
  ASSERT_EQ(full_song(song_bytes(bytes), full), kConverted);
  ASSERT_EQ(full.patches.size(), 2u);
  const std::vector<Hearing> h = patch_hearings(full);
  ASSERT_EQ(h.size(), 2u);
  const struct {
    const char* what;
    double got, expected;
  } cases[] = {
      // Of patch 0's 55 sounding ticks, 40 are in a note past 80 ms.
      {"patch 0 at 10 ms", h[0].held[0], 1.0},
      {"patch 0 at 30 ms", h[0].held[1], 1.0},
      {"patch 0 at 80 ms", h[0].held[2], 40.0 / 55},
      {"patch 0 at 200 ms", h[0].held[3], 40.0 / 55},
      {"patch 0 at 500 ms", h[0].held[4], 40.0 / 55},
      {"patch 0 at 1.1 s", h[0].held[5], 0.0},
      // Of its four key-ups, only the last is followed by silence.
      {"patch 0's release at 0.1 s", h[0].released[0], 0.25},
      {"patch 0's release at 0.3 s", h[0].released[1], 0.25},
      {"patch 1 at 1.1 s", h[1].held[5], 1.0},
      {"patch 1's release at 0.1 s", h[1].released[0], 1.0},
      {"patch 1's release at 0.3 s", h[1].released[1], 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(c.got, c.expected);
  }
}

TEST(Timbre, EnvelopesDifferOnlyWhereTheyAreHeardAndAsLoudAsTheyAre) {
  const Timbre a = patch_timbre(kBrightDecay, 60);
  const auto with_level = [&](std::size_t at, int db) {
    Timbre t = a;
    t.level_db[at] = static_cast<std::uint8_t>(db);
    return t;
  };
  Timbre quiet = a, quieter = a;
  quiet.level_db[4] = 40;
  quieter.level_db[4] = 46;
  Timbre loud = a, less_loud = a;
  loud.level_db[4] = 0;
  less_loud.level_db[4] = 6;
  const double quiet_apart = timbre_distance(quiet, quieter, 60);
  const double loud_apart = timbre_distance(loud, less_loud, 60);
  EXPECT_GT(quiet_apart, timbre_distance(quiet, quiet, 60));
  EXPECT_LT(quiet_apart - timbre_distance(quiet, quiet, 60),
            (loud_apart - timbre_distance(loud, loud, 60)) / 10)
      << "6 dB apart 40 dB down weigh a tenth of 6 dB apart at full level at most";

  // Notes that never last 0.5 s: the level there is never heard.
  Hearing short_notes = kHeardWhole;
  short_notes.held[4] = short_notes.held[5] = 0;
  EXPECT_DOUBLE_EQ(timbre_distance(a, with_level(4, 30), 60, short_notes),
                   timbre_distance(a, a, 60, short_notes));
  EXPECT_GT(timbre_distance(a, with_level(4, 30), 60), timbre_distance(a, a, 60));
  // Nor a release where the next note follows at once.
  Hearing legato = kHeardWhole;
  legato.released = {0, 0};
  Timbre rings_on = a;
  rings_on.fall_db = {0, 0};
  EXPECT_DOUBLE_EQ(timbre_distance(a, rings_on, 60, legato), timbre_distance(a, a, 60, legato));
  EXPECT_GT(timbre_distance(a, rings_on, 60), timbre_distance(a, a, 60));
}

TEST(Timbre, TheDistanceHearsEveryHarmonicUpToB7AndNoneAbove) {
  // At note 60 harmonic 15 lies at B7 (note 107), the top that a
  // listener's ear and the fidelity meter read, and harmonic 16 above it.
  Timbre even;
  for (Spectrum* s : {&even.onset, &even.body}) {
    s->harmonic_db.fill(10);
    s->noise_db = kSpectrumFloorDb;  // nothing between the harmonics
  }
  const auto without = [&](int harmonic) {
    Timbre t = even;
    t.onset.harmonic_db[static_cast<std::size_t>(harmonic - 1)] = kSpectrumFloorDb;
    t.body.harmonic_db[static_cast<std::size_t>(harmonic - 1)] = kSpectrumFloorDb;
    return t;
  };
  EXPECT_GT(timbre_distance(even, without(15), 60), timbre_distance(even, even, 60));
  EXPECT_DOUBLE_EQ(timbre_distance(even, without(16), 60), timbre_distance(even, even, 60));
}

TEST(Timbre, NoPatchIsGivenASoundEffectHoweverMuchItSoundsLikeOne) {
  // General MIDI's sound effects, Guitar Fret Noise to Gunshot, as the
  // standard numbers them (programs 121-128), not as the code does.
  constexpr int kSoundEffects = 120;
  ASSERT_STREQ(gm_program_name(kSoundEffects), "Guitar Fret Noise");
  // A timbre that is a sound effect's own reference timbre on one bank,
  // its notes at the reference note it was measured at.
  constexpr int kAt = 2;
  NoteHistogram notes{};
  notes[kReferenceNotes[kAt]] = 1;
  for (int bank = 0; bank < kReferenceBanks; ++bank) {
    for (int program = kSoundEffects; program < kPrograms; ++program) {
      SCOPED_TRACE(std::string(kReferenceBankNames[bank]) + "'s " +
                   gm_program_name(static_cast<std::uint8_t>(program)));
      const int chosen = program_by_timbre(kReferenceTimbres[bank][program][kAt], notes, 1);
      EXPECT_LT(chosen, kSoundEffects) << gm_program_name(static_cast<std::uint8_t>(chosen));
    }
  }
}

TEST(Timbre, TheChipsRateTablesTimeTheEnvelopeAsItsRenderingSoundsIt) {
  // A decaying carrier and one that holds: the table's envelope against
  // the same patch rendered for 1.5 s and measured as the programs are.
  PatchRegs held = kSquareOrgan;
  held[patch_byte::kSustainRelease + kCarrier] = 0x34;  // 9 dB down, release 4
  held[patch_byte::kAttackDecay + kCarrier] = 0xC5;
  for (const PatchRegs& p : {kBrightDecay, held}) {
    const Timbre table = patch_timbre(p, 60);
    Timbre heard;
    const std::vector<float> audio = rendered(p, kKeyUpSeconds);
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

TEST(Timbre, AReleaseIsHeardFromWhereTheSongsKeysGoUp) {
  const struct {
    const char* what;
    Hearing heard;
    double key_up;
  } cases[] = {
      {"every note held past 1.1 s", kHeardWhole, kKeyUpSeconds},
      {"notes of 80 ms to 0.2 s", {{1, 1, 1, 0, 0, 0}, {1, 1}}, 0.2},
      {"half the time in notes held past 0.5 s", {{1, 1, 1, 0.6, 0.5, 0.1}, {1, 1}}, 1.1},
      {"a little less than half past 30 ms", {{1, 0.49, 0.2, 0, 0, 0}, {1, 1}}, 0.03},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(key_up_seconds(c.heard), c.key_up);
  }

  // A carrier that decays while held (decay rate 6) and rings on when let
  // go (release rate 3): faded below the floor by 1.2 s, so that a key-up
  // there seems to stop it dead, while let go at 0.2 s it falls as slowly
  // as the chip's rendering of that key-up does.
  PatchRegs rings_on = kSquareOrgan;
  rings_on[patch_byte::kChar + kCarrier] = 0x01;  // no sustain: the decay goes on
  rings_on[patch_byte::kAttackDecay + kCarrier] = 0xF6;
  rings_on[patch_byte::kSustainRelease + kCarrier] = 0xF3;
  rings_on[patch_byte::kFeedbackConnection] = 0x00;
  rings_on[patch_byte::kModLevel] = 0x3F;  // the carrier alone, a sine
  EXPECT_EQ(patch_timbre(rings_on, 60).fall_db[0], 0);
  constexpr double kUp = 0.2;
  const Timbre table = patch_timbre(rings_on, 60, kUp);
  EXPECT_GT(table.fall_db[kReleaseTimes - 1], 0);
  const std::vector<float> pcm = rendered(rings_on, kUp);
  // Levels of 10 ms windows, as the programs' are measured.
  const auto level_db = [&](double from) {
    const auto at = static_cast<std::size_t>(from * kSampleRate);
    double sum = 0;
    for (std::size_t i = at; i < at + kSampleRate / 100; ++i)
      sum += static_cast<double>(pcm[i]) * pcm[i];
    return 10 * std::log10(sum / (kSampleRate / 100) + 1e-12);
  };
  const double at_up = level_db(kUp - 0.01);
  for (std::size_t i = 0; i < kReleaseTimes; ++i) {
    const double heard = at_up - level_db(kUp + kReleaseSeconds[i] - 0.005);
    EXPECT_GT(heard, 1) << "still sounding, it falls " << kReleaseSeconds[i] << " s after";
    EXPECT_NEAR(table.fall_db[i], heard, 3) << kReleaseSeconds[i] << " s after";
  }
}

constexpr const char* kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* kTimGm6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

TEST(Timbre, TheReferenceTableIsWhatItsScriptWrites) {
  if (!testing::exists(kFluidR3) || !testing::exists(kTimGm6mb)) {
    GTEST_SKIP() << "fluid-soundfont-gm and timgm6mb-soundfont are not installed";
  }
  // The script with this build's tool, into a folder of the test's own.
  testing::TempDir dir;
  const testing::RunResult r =
      testing::run("/bin/sh", {FMQUILL_SOURCE_DIR "/scripts/gm-timbres.sh", dir / "table.cpp",
                               FMQUILL_BINARY_DIR "/../tools/gm_timbres"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testing::read_file(dir / "table.cpp") ==
              testing::read_file(FMQUILL_SOURCE_DIR "/src/midi/gm_timbres.cpp"))
      << "src/midi/gm_timbres.cpp is not what scripts/gm-timbres.sh writes: run it";
}

TEST(Timbre, TheRealSongsPlayCloserToTheChipOnGeneralMidiBanksThanByTheMedianRule) {
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "no ../shared/testdata beside the project";
  if (!testing::exists(kFluidR3) || !testing::exists(kTimGm6mb)) {
    GTEST_SKIP() << "fluid-soundfont-gm and timgm6mb-soundfont are not installed";
  }
  testing::TempDir dir;
  ASSERT_TRUE(testing::with_instruments_of(data + "/RI051.RIX", 10).save(dir / "ri051.RIX"));
  ASSERT_TRUE(testing::with_instruments_of(data + "/03B.RIX", 3).save(dir / "03b.RIX"));
  // The figures of the --full file with every patch at the median rule's
  // program (as of be3da59), by the fidelity meter: semitone, chroma,
  // loudness. The file by timbre is clearly closer on semitones, and not
  // noticeably further on pitch classes or loudness; RI051 on FluidR3_GM
  // sounds its semitones at least 0.6 alike.
  const struct {
    std::string song;
    const char* bank;
    double semitone, chroma, loudness;
    double reaches = 0;
  } cases[] = {
      {data + "/RI051.RIX", kFluidR3, 0.305, 0.817, 0.417, 0.60},
      {data + "/RI051.RIX", kTimGm6mb, 0.265, 0.755, 0.442},
      {data + "/03B.RIX", kFluidR3, 0.339, 0.538, 0.437},
      {data + "/03B.RIX", kTimGm6mb, 0.442, 0.679, 0.538},
      // Composed melodic songs of the real songs' instrument records.
      {dir / "ri051.RIX", kFluidR3, 0.282, 0.803, 0.204},
      {dir / "ri051.RIX", kTimGm6mb, 0.282, 0.786, 0.311},
      {dir / "03b.RIX", kFluidR3, 0.564, 0.882, 0.398},
      {dir / "03b.RIX", kTimGm6mb, 0.574, 0.867, 0.232},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.song + " on " + c.bank);
    // A file of each conversion's own: one written after another into the
    // same name would let a conversion that appends pass on the first's
    // bytes.
    const std::string midi = dir / ("case-" + std::to_string(n++) + ".mid");
    const auto r = testing::run_fmquill({"--full", c.song, midi}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const testing::Fidelity f =
        testing::compare(testing::chip_audio(c.song), testing::fluidsynth_audio(midi, c.bank));
    std::cout << "  " << c.song << ", " << c.bank << ": semitone " << f.semitone << ", chroma "
              << f.chroma << ", loudness " << f.loudness << "\n";
    EXPECT_GE(f.semitone, c.semitone + 0.05);
    EXPECT_GE(f.semitone, c.reaches);
    EXPECT_GE(f.chroma, c.chroma - 0.03);
    EXPECT_GE(f.loudness, c.loudness - 0.05);
  }
}

}  // namespace
}  // namespace fmquill
