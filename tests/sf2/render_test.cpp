// Patches and drums rendered on a chip of the bank's own: the loops of
// whole periods, what reaches the render, and a drum at full level.
#include "sf2/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "capture/play.h"
#include "chip/envelope.h"
#include "chip/pitch.h"
#include "midi/translate.h"
#include "readings.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::Instrument;
using testing::RixSong;
using testing::TempDir;

TEST(Loop, WholeDoubledPeriodsNearestAWholeSample) {
  const struct {
    double hz;
    std::uint32_t samples;
    const char* why;
  } cases[] = {
      {441.0, 2200, "a doubled period of 200 samples: 11 of them, the first past 2048"},
      {44100.0 / 64, 2048, "doubled periods of 128: 16 reach 2048 exactly"},
      {1000.0, 2205, "88.2 samples: 25 periods make 2205.0, where 24 would leave 0.2"},
      {16.3, 5411, "the lowest pitch: one doubled period of 5411.04 samples"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(loop_samples(c.hz), c.samples);
  }
  // And at every pitch the player plays: whole doubled periods to within
  // half a sample, at least 2048 samples, no longer than needed.
  for (int n = 0; n <= kHighestPlayerNote; ++n) {
    const PitchRegs p = player_pitch(n);
    const double period = 2.0 * kSampleRate / chip_hz(p.a0, p.b0);
    const std::uint32_t loop = loop_samples(chip_hz(p.a0, p.b0));
    const double periods = std::round(loop / period);
    EXPECT_NEAR(loop, periods * period, 0.5) << "note " << n;
    EXPECT_GE(loop, static_cast<std::uint32_t>(kMinLoopSamples)) << "note " << n;
    EXPECT_LE(loop, std::max<double>(2 * kMinLoopSamples, period) + 0.5) << "note " << n;
    EXPECT_LE(loop, static_cast<std::uint32_t>(kMaxLoopSamples)) << "note " << n;
  }
}

PatchRegs patch_of(const Instrument& ins) {
  // The patch bytes as the chip holds them once the player has loaded the
  // instrument: played through the real player, read off a register file.
  TempDir dir;
  RixSong s(1);
  s.define(0, ins).instrument(0, 0).on(0, 60).wait(2).end();
  EXPECT_TRUE(s.save(dir / "x.RIX"));
  const testing::ChipLog log = testing::chip_log(dir / "x.RIX");
  EXPECT_FALSE(log.ticks.empty());
  return log.ticks.empty() ? PatchRegs{} : patch_of_channel(log.ticks.front().regs.data(), 0);
}

TEST(Loop, ASampleLoopsItsLastWholePeriodsAfterSettling) {
  for (int root : {24, 60, 95}) {
    SCOPED_TRACE(root);
    const Sample s = render_patch(patch_of(testing::sine_voice()), root, kMaxSettle);
    const PitchRegs p = player_pitch(root);
    ASSERT_TRUE(s.looped);
    EXPECT_EQ(s.loop_start, static_cast<std::uint32_t>(std::lround(kMinSettle * kSampleRate)))
        << "a sine at once at full level settles at the shortest";
    EXPECT_EQ(s.loop_end - s.loop_start, loop_samples(chip_hz(p.a0, p.b0)));
    EXPECT_EQ(s.loop_end, s.pcm.size()) << "the sample ends with its loop";
  }
}

TEST(Loop, ASampleLoopsOnceItsPeriodsStopChanging) {
  // A sine under a modulator that falls to the floor and, percussive (EG
  // type clear), on at its release rate: the rate tables wait for that
  // last fall, the slowest there is (rate 1), to the longest settling.
  // Falling at decay rate 8, the modulator is silent within a fifth of a
  // second and the sine loops from there; at rate 2 it changes the sine
  // every period until the longest settling.
  const struct {
    int decay;
    double earliest, latest;
  } cases[] = {{8, kMinSettle, 0.2}, {2, kMaxSettle, kMaxSettle}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.decay);
    Instrument ins = testing::fm_voice(0);
    ins.mod(Instrument::kEgType, 0)
        .mod(Instrument::kDecay, c.decay)
        .mod(Instrument::kSustain, 15)
        .mod(Instrument::kRelease, 1);
    const PatchRegs p = patch_of(ins);
    ASSERT_GT(modulator_settle_seconds(envelope(p, kModulator, player_pitch(60).b0)), kMaxSettle);
    const Sample s = render_patch(p, 60, kMaxSettle);
    ASSERT_TRUE(s.looped);
    EXPECT_GE(s.loop_start, static_cast<std::uint32_t>(std::lround(c.earliest * kSampleRate)));
    EXPECT_LE(s.loop_start, static_cast<std::uint32_t>(std::lround(c.latest * kSampleRate)));
    EXPECT_EQ(s.loop_end, s.pcm.size());
  }
}

TEST(PatchRender, TheDepthBitsReachTheRender) {
  // Tremolo on the carrier: BD's deep tremolo (4.8 dB) against the
  // shallow (1 dB) must sound different.
  PatchRegs p = patch_of(testing::sine_voice());
  p[patch_byte::kChar + kCarrier] |= kAm;
  PatchRegs deep = p;
  deep[patch_byte::kDepth] = 0x80;
  const Sample shallow_s = render_patch(p, 60, kMaxSettle);
  const Sample deep_s = render_patch(deep, 60, kMaxSettle);
  EXPECT_NE(shallow_s.pcm, deep_s.pcm);
}

TEST(DrumRender, ADrumSoundsAtFullLevelWhateverItsLevelInTheSong) {
  // The snare's sounding operator (channel 7's carrier) at Total Level 0
  // and at 63 (silent): the kit's sample is the same, full level.
  DrumSound v;
  v.drum = kSnare;
  const int slot = drum_slot(kSnare);
  v.chip[kRegCharacter + slot] = 0x01;
  v.chip[kRegAttackDecay + slot] = 0xF6;
  v.chip[kRegSustainRelease + slot] = 0x57;
  for (int c : {7, 8}) {
    const PitchRegs p = player_pitch(60);
    v.chip[static_cast<std::size_t>(kRegA0 + c)] = static_cast<std::uint8_t>(p.a0);
    v.chip[static_cast<std::size_t>(kRegB0 + c)] = static_cast<std::uint8_t>(p.b0);
  }
  // The emulator's noise comes from the C library's rand(): the same
  // seed before each render gives the same noise.
  v.chip[static_cast<std::size_t>(kRegLevel + slot)] = 0x40;  // KSL 1, full level
  std::srand(1);
  const Sample loud = render_drum(v, kMaxSettle);
  v.chip[static_cast<std::size_t>(kRegLevel + slot)] = 0x40 | kSilentLevel;
  std::srand(1);
  const Sample silenced = render_drum(v, kMaxSettle);
  EXPECT_EQ(loud.pcm, silenced.pcm);
  EXPECT_GT(*std::max_element(loud.pcm.begin(), loud.pcm.end()), 1000);
  EXPECT_FALSE(loud.looped);
}

TEST(DrumRender, TheDepthBitsReachTheRender) {
  // A held tom with tremolo and vibrato on its operator: BD's deep
  // tremolo and vibrato (0xE0) against the shallow (0x20) must sound
  // different. The player never writes them, so no song shows it.
  DrumSound v;
  v.drum = kTom;
  const int slot = drum_slot(kTom);
  v.chip[static_cast<std::size_t>(kRegCharacter + slot)] = kAm | kVibrato | kEgType | 1;
  v.chip[static_cast<std::size_t>(kRegAttackDecay + slot)] = 0xF0;
  v.chip[static_cast<std::size_t>(kRegSustainRelease + slot)] = 0x05;
  const PitchRegs p = player_pitch(60);
  v.chip[static_cast<std::size_t>(kRegA0 + 8)] = static_cast<std::uint8_t>(p.a0);
  v.chip[static_cast<std::size_t>(kRegB0 + 8)] = static_cast<std::uint8_t>(p.b0);
  const auto render = [&v](int bd) {
    v.chip[kRegBD] = static_cast<std::uint8_t>(bd | drum_bit(kTom));
    return render_drum(v, kMaxSettle, kSampleRate, kSampleRate).pcm;
  };
  const std::vector<std::int16_t> shallow = render(0x20), deep = render(0xE0);
  ASSERT_GT(*std::max_element(shallow.begin(), shallow.end()), 1000);
  EXPECT_NE(shallow, deep);
}

TEST(DrumRender, ABassDrumOrTomSampleIsTheChipsOwnHit) {
  // A drum struck at full level at a song's first tick: the kit's sample
  // of the hit is what the chip plays for the song, sample for sample,
  // until the sample ends or fades. The bass drum sounds with both
  // operators of its patch: a modulated one with feedback, whose timbre
  // the feedback makes, and an additive one; the tom with one operator,
  // the modulator's half of its patch. (The snare, cymbal and hi-hat run
  // at phases that the chip never resets and mix in rand()'s noise, so
  // theirs can be alike but never the same samples.)
  Instrument fm = testing::fm_voice(8, 1, 4);
  fm.mod(Instrument::kFeedback, 6).mod(Instrument::kEgType, 0).mod(Instrument::kDecay, 5);
  fm.car(Instrument::kEgType, 0).car(Instrument::kDecay, 4).car(Instrument::kSustain, 6);
  Instrument additive = fm;
  additive.mod(Instrument::kConnection, 0).mod(Instrument::kLevel, 0);
  const struct {
    const char* name;
    Drum drum;
    Instrument patch;
  } cases[] = {{"FM bass drum with feedback", kBassDrum, fm},
               {"additive bass drum", kBassDrum, additive},
               {"tom", kTom, additive}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RixSong s(1);
    s.rhythm_mode().define(0, c.patch).instrument(6 + c.drum, 0).drum(c.drum, 48).wait(30);
    const std::vector<std::uint8_t> bytes = s.end().bytes();
    std::vector<std::int16_t> chip;
    ASSERT_EQ(render_song(song_bytes(bytes), 30, chip), kConverted);
    FullSong full;
    ASSERT_EQ(full_song(song_bytes(bytes), full), kConverted);
    ASSERT_EQ(full.drum_sounds.size(), 1u);
    const Sample sample = render_drum(full.drum_sounds[0], kMaxSettle);
    ASSERT_FALSE(sample.looped);
    // The last 10 ms of a sample cut short fade out.
    const std::size_t n = std::min(sample.pcm.size() - kSampleRate / 100, chip.size());
    ASSERT_GT(n, static_cast<std::size_t>(kSampleRate / 20));
    std::size_t first_difference = n;
    for (std::size_t i = 0; i < n && first_difference == n; ++i) {
      if (sample.pcm[i] != chip[i]) first_difference = i;
    }
    EXPECT_EQ(first_difference, n) << "of " << n << " samples";
    EXPECT_GT(*std::max_element(chip.begin(), chip.begin() + static_cast<long>(n)), 1000);
  }
}

}  // namespace
}  // namespace fmquill
