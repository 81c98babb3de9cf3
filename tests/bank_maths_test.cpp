// The bank's maths, each piece against figures worked out by hand: the
// envelope times from the chip's rate tables, the loop search, the sample
// budget, the patch bytes, the kit; then the banks the real binary
// writes, read back by the tests' own SoundFont reader (zones that tile
// the keys, root keys, the pitch each sample sounds at) and two golden
// banks held byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "capture/play.h"
#include "chip/envelope.h"
#include "chip/pitch.h"
#include "chip/registers.h"
#include "midi/kit.h"
#include "midi/presets.h"
#include "readings.h"
#include "rix_song.h"
#include "sf2/bank.h"
#include "sf2/budget.h"
#include "sf2/render.h"
#include "sf2_reading.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::Instrument;
using testing::RixSong;
using testing::TempDir;

// --- Envelope ------------------------------------------------------------

// B0 of a pitch at block b with the F-Number's top bit hi, key down.
int b0_at(int b, int hi) { return kKeyOn | b << 2 | hi << 1; }

TEST(Envelope, TimesFromTheRateNibbles) {
  // Rate index i = 4 * rate + key scale (at most 60); the speed is
  // (1 + (i % 4) / 4) * 2^(i / 4 - 1) times that of index 4, which
  // attacks in 2.82624 s and falls 96 dB in 39.28064 s. Key scale: the key
  // code (2 * block + F-Number bit 9) with KSR, a quarter of it without.
  const struct {
    const char* name;
    int reg20, reg60, reg80, b0;
    double attack, decay, release, sustain_db;
    bool sustained;
  } cases[] = {
      // i = 4 for all three rates: speed 1.
      {"rate 1, block 0", 0x00, 0x11, 0x01, b0_at(0, 0), 2.82624, 39.28064, 39.28064, 0, false},
      // i = 6: speed 1.5. Without KSR, key code 9 scales by 9 / 4 = 2.
      {"rate 1, key code 9, no KSR", 0x00, 0x11, 0x01, b0_at(4, 1), 1.88416, 26.18709, 26.18709, 0,
       false},
      // i = 13: speed 1.25 * 4 = 5.
      {"rate 1, key code 9, KSR", kKsr, 0x11, 0x01, b0_at(4, 1), 0.565248, 7.856128, 7.856128, 0,
       false},
      // Key code 12 scales by 3: rate 1 gives i = 7 (speed 1.75), rate 3 i = 15 (7).
      {"rates 1, 1, 3 at key code 12", 0x00, 0x11, 0x03, b0_at(6, 0), 2.82624 / 1.75,
       39.28064 / 1.75, 39.28064 / 7, 0, false},
      // decay 15 with key code 15 and KSR: i = 75, held at 60: 2^14.
      {"the fastest fall", kKsr | kEgType, 0xFF, 0x5F, b0_at(7, 1), 0, 39.28064 / 16384,
       39.28064 / 16384, 15, true},
      // rate 0 never moves.
      {"rate 0", 0x00, 0x00, 0x00, b0_at(3, 0), HUGE_VAL, HUGE_VAL, HUGE_VAL, 0, false},
      // Decay 2: i = 8 (speed 2); release 4: i = 16 (8).
      {"sustain 5: 15 dB", kEgType, 0xF2, 0x54, b0_at(0, 0), 0, 39.28064 / 2, 39.28064 / 8, 15,
       true},
      {"sustain 14: 42 dB", 0x00, 0xF2, 0xE4, b0_at(0, 0), 0, 39.28064 / 2, 39.28064 / 8, 42,
       false},
      {"sustain 15: the floor, 93 dB", 0x00, 0xF2, 0xF4, b0_at(0, 0), 0, 39.28064 / 2, 39.28064 / 8,
       93, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Envelope e = envelope(c.reg20, c.reg60, c.reg80, c.b0);
    const auto near = [](double got, double want) {
      if (std::isinf(want)) {
        EXPECT_TRUE(std::isinf(got)) << got;
      } else {
        EXPECT_NEAR(got, want, want * 1e-6 + 1e-12);
      }
    };
    near(e.attack, c.attack);
    near(e.decay, c.decay);
    near(e.release, c.release);
    EXPECT_EQ(e.sustain_db, c.sustain_db);
    EXPECT_EQ(e.sustained, c.sustained);
  }
}

TEST(Envelope, EveryQuarterStepOfTheRateIndex) {
  // Index 4..59: within a group of four the speed grows by quarters of
  // the group's first; each group doubles. Index 60 and above: 2^14.
  for (int i = 4; i <= 63; ++i) {
    const double group = std::ldexp(1.0, i / 4 - 1);
    const double speed = i >= 60 ? std::ldexp(1.0, 14) : group * (1.0 + 0.25 * (i % 4));
    EXPECT_NEAR(rate_seconds(i / 4, i % 4, 1.0), 1.0 / speed, 1e-12) << "index " << i;
  }
}

TEST(Envelope, SettlingAndWhereTheFallIsHeading) {
  // Attack 4 (i = 16, speed 8: 0.35328 s), decay 5 (i = 20, speed 16:
  // 2.45504 s per 96 dB), sustain 8 (24 dB: 0.61376 s of decay), release 6
  // (i = 24, speed 32: 1.22752 s per 96 dB), at block 0 without KSR.
  const Envelope held = envelope(kEgType, 0x45, 0x86, b0_at(0, 0));
  EXPECT_NEAR(sustain_seconds(held), 0.35328 + 0.61376, 1e-9);
  EXPECT_NEAR(modulator_settle_seconds(held), 0.35328 + 0.61376, 1e-9);
  EXPECT_NEAR(falling_at(held, 0.5), 2.45504, 1e-9);
  EXPECT_TRUE(std::isinf(falling_at(held, 1.0)));
  // Percussive: past its sustain level it falls on at the release rate,
  // and as a modulator it colours the sound for 30 dB more.
  const Envelope struck = envelope(0x00, 0x45, 0x86, b0_at(0, 0));
  EXPECT_NEAR(falling_at(struck, 1.0), 1.22752, 1e-9);
  EXPECT_NEAR(modulator_settle_seconds(struck), 0.35328 + 0.61376 + 1.22752 * 30 / 96, 1e-9);
}

// --- Loops -----------------------------------------------------------------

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

// A sine: the modulator silent (Total Level 63), both operators sustained.
Instrument sine_voice() { return testing::fm_voice(63, 1, 5); }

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
    const Sample s = render_patch(patch_of(sine_voice()), root, kMaxSettle);
    const PitchRegs p = player_pitch(root);
    ASSERT_TRUE(s.looped);
    EXPECT_EQ(s.loop_start, static_cast<std::uint32_t>(std::lround(kMinSettle * kSampleRate)))
        << "a sine at once at full level settles at the shortest";
    EXPECT_EQ(s.loop_end - s.loop_start, loop_samples(chip_hz(p.a0, p.b0)));
    EXPECT_EQ(s.loop_end, s.pcm.size()) << "the sample ends with its loop";
  }
}

// --- The patch bytes ---------------------------------------------------------

TEST(Patch, EveryRegisterOfTheChannelInItsByte) {
  // A register file whose every byte is its own number, BD aside: what
  // lands where, and which bits are masked away.
  std::uint8_t regs[256];
  for (int r = 0; r < 256; ++r) regs[r] = static_cast<std::uint8_t>(r);
  regs[kRegBD] = 0xFF;
  const PatchRegs p = patch_of_channel(regs, 4);  // modulator slot 9, carrier slot 12
  const PatchRegs expected = {0x29, 0x2C, 0x49,     0x4C & 0xC0, 0x69,        0x6C,
                              0x89, 0x8C, 0xE9 & 3, 0xEC & 3,    0xC4 & 0x0F, 0xC0};
  EXPECT_EQ(p, expected);
}

TEST(Patch, TheDepthBitsReachTheRender) {
  // Tremolo on the carrier: BD's deep tremolo (4.8 dB) against the
  // shallow (1 dB) must sound different.
  PatchRegs p = patch_of(sine_voice());
  p[patch_byte::kChar + kCarrier] |= kAm;
  PatchRegs deep = p;
  deep[patch_byte::kDepth] = 0x80;
  const Sample shallow_s = render_patch(p, 60, kMaxSettle);
  const Sample deep_s = render_patch(deep, 60, kMaxSettle);
  EXPECT_NE(shallow_s.pcm, deep_s.pcm);
}

// --- The sample budget --------------------------------------------------------

FullSong song_of(int patches, int lo, int hi) {
  FullSong song;
  for (int i = 0; i < patches; ++i) {
    Patch p;
    p.regs[0] = static_cast<std::uint8_t>(i);
    p.regs[1] = static_cast<std::uint8_t>(i >> 8);
    p.histogram[static_cast<std::size_t>(lo)] = 1;
    p.histogram[static_cast<std::size_t>(hi)] += 1;
    p.notes = lo == hi ? 1 : 2;
    song.patches.push_back(p);
  }
  return song;
}

TEST(Budget, WidensZonesThenShortensSamplesThenGivesUp) {
  // A sample costs at least 882 samples of settling and a 5424-sample
  // loop: 6306 of the 2^24 = 16,777,216 of the budget.
  const struct {
    const char* why;
    int patches, lo, hi;
    bool fits;
    int half_width;
    double max_settle;
    std::size_t owners;
  } cases[] = {
      {"one patch, one note: the longest settling", 1, 60, 60, true, 3, 0.75, 1},
      {"400 patches over all keys: 22 zones each at 3, 11 at 6, 6 at 12, 2400 in all", 400, 0, 127,
       true, 12, (16777216 / 2400 - 5424) / 44100.0, 400},
      {"2000 one-note patches fit with 2964 samples to settle", 2000, 60, 60, true, 3,
       (16777216 / 2000 - 5424) / 44100.0, 2000},
      {"3000 one-note patches cannot fit: 18.9 M samples, whatever the width", 3000, 60, 60, false,
       96, 0, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Spread the patches over programs so that each owns a preset: with one
    // program, only 127 banks are there to own.
    FullSong song = song_of(c.patches, c.lo, c.hi);
    std::vector<PatchPreset> presets;
    for (int i = 0; i < c.patches; ++i) {
      presets.push_back(
          PatchPreset{static_cast<std::uint8_t>(1 + i % 127), static_cast<std::uint8_t>(i / 127)});
    }
    const ZonePlan plan = plan_zones(song, presets);
    EXPECT_EQ(plan.fits, c.fits);
    EXPECT_EQ(plan.owners.size(), c.owners);
    EXPECT_EQ(plan.half_width, c.half_width);
    if (c.fits) {
      EXPECT_NEAR(plan.max_settle, c.max_settle, 1e-12);
    }
  }
}

TEST(Budget, OnlyPatchesThatOwnAPresetAreRendered) {
  // 130 patches of one program: the 120 banks of patch_bank, then ten
  // more in the last of them, 125, which play the 120th one's preset
  // there.
  FullSong song = song_of(130, 70, 70);
  const std::vector<PatchPreset> presets = patch_presets(song);
  ASSERT_EQ(presets.size(), 130u);
  std::set<int> banks;
  for (std::size_t i = 0; i < 120; ++i) banks.insert(presets[i].bank);
  EXPECT_EQ(banks.size(), 120u);
  EXPECT_EQ(presets[119].bank, 125);
  EXPECT_EQ(presets[129].bank, 125);
  const ZonePlan plan = plan_zones(song, presets);
  ASSERT_EQ(plan.owners.size(), 120u);
  for (std::size_t i = 0; i < plan.owners.size(); ++i) EXPECT_EQ(plan.owners[i].patch, i);
  EXPECT_EQ(plan.owners[5].lo, 70);
  EXPECT_EQ(plan.owners[5].hi, 70);
}

TEST(Presets, BanksPassOverThoseThatOtherSetsOrSynthesizersTakeOver) {
  // TiMidity++ plays a bank or drumset its configuration defines before
  // one of the song's bank; XG and General MIDI 2 synthesizers read
  // banks 64, 120, 126 and 127 as drum or effects parts.
  std::set<int> banks;
  for (int n = 1; n <= 130; ++n) banks.insert(patch_bank(n));
  EXPECT_EQ(banks.size(), 120u);
  EXPECT_EQ(*banks.begin(), 1);
  EXPECT_EQ(*banks.rbegin(), 125);
  for (const int taken : {0, 8, 9, 16, 64, 120, 126, 127})
    EXPECT_EQ(banks.count(taken), 0u) << taken;
  for (int n = 1; n < 120; ++n) EXPECT_LT(patch_bank(n), patch_bank(n + 1)) << n;

  // Debian's configurations of General MIDI sets, where installed.
  int read = 0;
  for (const char* cfg : {"/etc/timidity/fluidr3_gm.cfg", "/etc/timidity/timgm6mb.cfg"}) {
    std::istringstream lines(testing::read_file(cfg));
    for (std::string line; std::getline(lines, line);) {
      int n = -1;
      if (std::sscanf(line.c_str(), "bank %d", &n) == 1) {
        EXPECT_EQ(banks.count(n), 0u) << cfg << " defines bank " << n;
      } else if (std::sscanf(line.c_str(), "drumset %d", &n) == 1) {
        EXPECT_NE(n, kKitProgram) << cfg << " defines drumset " << n;
      }
      read += n >= 0;
    }
  }
  if (read == 0) GTEST_SKIP() << "no General MIDI set configured for TiMidity++ here";
}

// --- The kit -------------------------------------------------------------------

TEST(Kit, ADrumSoundsAtFullLevelWhateverItsLevelInTheSong) {
  // The snare's sounding operator (channel 7's carrier) at Total Level 0
  // and at 63 (silent): the kit's sample is the same, full level.
  DrumSound v;
  v.drum = 1;
  const int slot = drum_slot(1);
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

TEST(Kit, ABassDrumOrTomSampleIsTheChipsOwnHit) {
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
    int drum;
    Instrument patch;
  } cases[] = {{"FM bass drum with feedback", 0, fm},
               {"additive bass drum", 0, additive},
               {"tom", 2, additive}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RixSong s(1);
    s.rhythm_mode().define(0, c.patch).instrument(6 + c.drum, 0).drum(c.drum, 48).wait(30);
    const std::vector<std::uint8_t> bytes = s.end().bytes();
    std::vector<std::int16_t> chip;
    ASSERT_EQ(render_song(song_bytes(bytes), 30, chip), kConverted);
    FullSong full;
    ASSERT_EQ(capture_full_song(song_bytes(bytes), full), kConverted);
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

// --- Banks as the binary writes them, read back ---------------------------------

// Converts song with --sf2 through the real binary; the bank's bytes.
std::string bank_of(const RixSong& song) {
  TempDir dir;
  EXPECT_TRUE(song.save(dir / "x.RIX"));
  const testing::RunResult r = testing::run_fmquill({"--sf2", "x.RIX"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return testing::read_file(dir / "x.sf2");
}

// The frequency the chip plays MIDI note n at: an octave above the
// note's name, where the player's table puts it.
double chip_hz_of_note(int n) { return 2 * 440.0 * std::pow(2.0, (n - 69) / 12.0); }

// The roots of one patch's zones, by the rule: the lowest note played + 3,
// then every 6 up to the zone that reaches the highest, each at most the
// player's highest note.
std::vector<int> roots_for(int lo, int hi) {
  std::vector<int> roots;
  for (int root = lo + kZoneHalfWidth;; root += 2 * kZoneHalfWidth) {
    roots.push_back(std::min(root, kHighestPlayerNote));
    if (root + kZoneHalfWidth >= hi) break;
  }
  return roots;
}

RixSong notes_song(const std::vector<int>& notes) {
  RixSong s(1);
  s.define(0, sine_voice()).instrument(0, 0);
  for (int n : notes) s.on(0, n).wait(6).off(0).wait(2);
  return s.wait(4).end();
}

TEST(BankFile, ZonesTileTheKeysAtTheRightRootsAndPitches) {
  const struct {
    const char* name;
    std::vector<int> notes;
  } cases[] = {
      {"a wide range", {30, 45, 61, 80}},   {"one note", {60}},
      {"a range of whole zones", {40, 52}}, {"the top of the chip's range", {93, 94, 95}},
      {"up to the top", {86, 95}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::Sf2File bank = testing::read_sf2(bank_of(notes_song(c.notes)));
    ASSERT_TRUE(bank.ok);
    ASSERT_EQ(bank.instruments.size(), 1u) << "one patch, no drums";
    std::vector<testing::Sf2Zone> zones = bank.instruments[0].zones;
    std::sort(zones.begin(), zones.end(),
              [](const testing::Sf2Zone& a, const testing::Sf2Zone& b) { return a.lo < b.lo; });
    const auto [lo, hi] = std::minmax_element(c.notes.begin(), c.notes.end());
    const std::vector<int> roots = roots_for(*lo, *hi);
    ASSERT_EQ(zones.size(), roots.size());
    int next_key = 0;
    for (std::size_t i = 0; i < zones.size(); ++i) {
      const testing::Sf2Zone& z = zones[i];
      SCOPED_TRACE(::testing::Message() << "zone " << z.lo << "-" << z.hi);
      EXPECT_EQ(z.lo, next_key) << "no gap, no overlap";
      EXPECT_LE(z.lo, z.hi);
      next_key = z.hi + 1;
      EXPECT_EQ(z.root(), roots[i]);
      EXPECT_EQ(z.exclusive_class(), kMelodicClass);
      ASSERT_TRUE(z.looped());
      const testing::Sf2Sample& s = bank.samples.at(static_cast<std::size_t>(z.sample()));
      const double hz = testing::tone_hz(s.pcm, s.loop_start - s.start, static_cast<int>(s.rate));
      EXPECT_NEAR(1200 * std::log2(hz / chip_hz_of_note(z.root())), 0.0, 30.0)
          << "the sample sounds at its root key (" << hz << " Hz)";
    }
    EXPECT_EQ(next_key, 128) << "every key has a zone";
  }
}

TEST(BankFile, TheKitGivesEachDrumItsOwnKeyAndClass) {
  RixSong s(2);
  Instrument struck = testing::fm_voice(10, 1, 10);
  struck.mod(Instrument::kEgType, 0).mod(Instrument::kDecay, 10);
  struck.car(Instrument::kEgType, 0).car(Instrument::kDecay, 10).car(Instrument::kSustain, 8);
  s.rhythm_mode().define(0, testing::fm_voice()).define(1, struck);
  for (int c = 6; c <= 10; ++c) s.instrument(c, 1);
  s.instrument(0, 0).on(0, 60);
  for (int d = 0; d < 5; ++d) s.drum(d, 48).wait(4);
  const testing::Sf2File bank = testing::read_sf2(bank_of(s.wait(4).end()));
  ASSERT_TRUE(bank.ok);
  const auto kit = std::find_if(bank.presets.begin(), bank.presets.end(),
                                [](const testing::Sf2Preset& p) { return p.bank == 128; });
  ASSERT_NE(kit, bank.presets.end());
  const testing::Sf2Instrument& drums =
      bank.instruments.at(static_cast<std::size_t>(kit->instrument));
  std::set<int> keys, classes;
  for (const testing::Sf2Zone& z : drums.zones) {
    EXPECT_EQ(z.lo, z.hi);
    EXPECT_EQ(z.root(), z.lo);
    EXPECT_FALSE(z.looped());
    keys.insert(z.lo);
    classes.insert(z.exclusive_class());
  }
  EXPECT_EQ(keys, (std::set<int>{36, 38, 42, 45, 49}));
  EXPECT_EQ(classes.size(), 5u) << "a drum cuts only itself";
  EXPECT_EQ(classes.count(kMelodicClass), 0u) << "nor a melodic voice";
}

TEST(BankFile, AKitSampleLastsAsLongAsItsSoundCanBeHeard) {
  // A bass drum that falls to its sustain level at once and then rings on
  // for seconds at its release rate, at two tunings (two sounds), each hit
  // 9 ticks before the next, whose exclusive class cuts it as its
  // operators struck again do on the chip, but the last, which rings to
  // the end of the song; a snare on a held patch down to its release near
  // the end; and a tom on a percussive patch of decay rate 0, which holds
  // its level until its key goes up.
  Instrument ringing = testing::fm_voice(10, 1, 2);
  ringing.mod(Instrument::kEgType, 0).mod(Instrument::kDecay, 15).mod(Instrument::kSustain, 3);
  ringing.car(Instrument::kEgType, 0).car(Instrument::kDecay, 15).car(Instrument::kSustain, 3);
  Instrument held = testing::fm_voice(0, 1, 6);
  held.mod(Instrument::kDecay, 8).mod(Instrument::kSustain, 3);
  held.car(Instrument::kDecay, 8).car(Instrument::kSustain, 3);
  Instrument holding = testing::fm_voice(0, 1, 6);
  holding.mod(Instrument::kEgType, 0).mod(Instrument::kSustain, 3);  // decay rate 0
  RixSong s(3);
  s.rhythm_mode().define(0, ringing).define(1, held).define(2, holding);
  // Drum d takes its instrument from 0x96 + d: the snare's and the tom's,
  // their records' modulator halves.
  for (int d = 0; d < 5; ++d) s.instrument(6 + d, d == 1 ? 1 : d == 2 ? 2 : 0);
  s.drum(1, 60).drum(2, 48);
  for (int param : {36, 43, 36, 43}) s.drum(0, param).wait(9);
  s.wait(40).drum(2, 0).wait(60).drum(1, 0);
  const testing::Sf2File bank = testing::read_sf2(bank_of(s.wait(4).end()));
  ASSERT_TRUE(bank.ok);
  const auto kit = std::find_if(bank.presets.begin(), bank.presets.end(),
                                [](const testing::Sf2Preset& p) { return p.bank == 128; });
  ASSERT_NE(kit, bank.presets.end());
  std::map<int, testing::Sf2Sample> by_key;
  std::map<int, testing::Sf2Zone> zones;
  for (const testing::Sf2Zone& z :
       bank.instruments.at(static_cast<std::size_t>(kit->instrument)).zones) {
    by_key[z.lo] = bank.samples.at(static_cast<std::size_t>(z.sample()));
    zones[z.lo] = z;
  }
  ASSERT_EQ(by_key.size(), 4u) << "two bass drum sounds, the snare and the tom";

  // The song ends 140 ticks in: the last bass drum hit (at tick 27) and
  // the snare (struck at 0, released at 136, still sounding) ring to
  // there.
  const std::size_t tick = 630, fade = 441;
  EXPECT_FALSE(zones.at(36).looped());
  EXPECT_EQ(by_key.at(36).pcm.size(), 9 * tick + fade) << "cut 9 ticks on, faded out over 10 ms";
  EXPECT_EQ(by_key.at(35).pcm.size(), 113 * tick + fade) << "its last hit rings on to the end";
  for (const int key : {35, 36}) {
    const std::vector<std::int16_t>& pcm = by_key.at(key).pcm;
    EXPECT_EQ(pcm.back(), 0) << key;
    int loudest = 0;  // over a period of the lowest pitch, before the fade
    for (std::size_t i = pcm.size() - fade - 1024; i < pcm.size() - fade; ++i) {
      loudest = std::max(loudest, std::abs(static_cast<int>(pcm[i])));
    }
    EXPECT_GT(loudest, 100) << key << ": still ringing where it is cut";
  }

  // The held snare and the holding tom loop, and go on past their first
  // loop with the chip's own sound (for synthesizers that play a kit's
  // samples once through) as long as they can be heard: the snare to the
  // end, the tom through its release after tick 76. Their loops span whole
  // loops of that, up to the fade; the tom releases at its release rate.
  for (const int key : {38, 45}) {
    SCOPED_TRACE(key);
    const testing::Sf2Sample& held_sound = by_key.at(key);
    ASSERT_TRUE(zones.at(key).looped());
    const std::size_t loop_start = held_sound.loop_start - held_sound.start;
    const std::size_t loop_end = held_sound.loop_end - held_sound.start;
    EXPECT_LE(loop_end, held_sound.pcm.size() - fade);
    EXPECT_GT(loop_end, held_sound.pcm.size() - fade - kMaxLoopSamples) << "loops to the fade";
    EXPECT_GT(loop_end - loop_start, static_cast<std::size_t>(kSampleRate)) << "seconds of it";
    EXPECT_EQ(held_sound.pcm.back(), 0);
  }
  EXPECT_EQ(by_key.at(38).pcm.size(), 140 * tick + fade);
  const Envelope tom = envelope(0x01, 0xF0, 0x36, player_pitch(48 - 12).b0);
  EXPECT_NEAR(zones.at(45).gen(38, 0), 1200 * std::log2(tom.release), 1.0) << "its release";
  EXPECT_LT(by_key.at(45).pcm.size(), 140 * tick) << "not held past its release";
  EXPECT_GT(by_key.at(45).pcm.size(),
            76 * tick + static_cast<std::size_t>(0.5 * tom.release * kSampleRate));
}

// --- Golden banks ------------------------------------------------------------------

RixSong golden_melodic() {
  // A sine over several zones, a plucked voice whose decay the sample
  // holds, an additive voice, and a key-scaled one with feedback and a
  // half-sine carrier at the ends of the range; all settle fast, so that
  // the golden file stays small.
  RixSong s(4);
  Instrument plucked = testing::fm_voice(16, 1, 10);
  plucked.mod(Instrument::kEgType, 0).mod(Instrument::kDecay, 9).mod(Instrument::kSustain, 6);
  plucked.car(Instrument::kEgType, 0).car(Instrument::kDecay, 8).car(Instrument::kSustain, 3);
  Instrument additive = testing::fm_voice(12, 2, 7);
  additive.mod(Instrument::kConnection, 0).mod(Instrument::kDecay, 8).mod(Instrument::kSustain, 4);
  Instrument scaled = testing::fm_voice(20, 3, 4);
  scaled.car(Instrument::kKsr, 1).car(Instrument::kDecay, 6).car(Instrument::kSustain, 2);
  scaled.mod(Instrument::kFeedback, 4).set(Instrument::kCarWave, 1);
  s.define(0, sine_voice()).define(1, plucked).define(2, additive).define(3, scaled);
  for (int c = 0; c < 4; ++c) s.instrument(c, c);
  for (int i = 0; i < 4; ++i) {
    s.on(0, 40 + 8 * i).on(1, 60 + 2 * i).wait(4).on(2, 70 + i).on(3, i % 2 == 0 ? 30 : 93).wait(4);
    s.off(0).off(1).off(2).off(3).wait(2);
  }
  return s.end();
}

RixSong golden_rhythm() {
  RixSong s(3);
  Instrument struck = testing::fm_voice(10, 1, 10);
  struck.mod(Instrument::kEgType, 0).mod(Instrument::kDecay, 10);
  struck.car(Instrument::kEgType, 0).car(Instrument::kDecay, 11).car(Instrument::kSustain, 9);
  Instrument noisy = struck;
  noisy.mod(Instrument::kFeedback, 7).car(Instrument::kMult, 5);
  s.rhythm_mode().define(0, testing::fm_voice()).define(1, struck).define(2, noisy);
  s.instrument(0, 0);
  for (int c = 6; c <= 10; ++c) s.instrument(c, 1 + c % 2);
  const int pattern[8] = {0, 4, 1, 4, 0, 2, 3, 4};
  for (int i = 0; i < 8; ++i) {
    if (i % 4 == 0) s.on(0, 60 + i);
    s.drum(pattern[i], 40 + 3 * i).wait(5);
  }
  return s.off(0).wait(5).end();
}

TEST(GoldenBank, TheBanksOfTwoComposedSongsStayByteForByte) {
  const struct {
    const char* file;
    RixSong song;
  } cases[] = {{"melodic.sf2", golden_melodic()}, {"rhythm.sf2", golden_rhythm()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string golden = FMQUILL_SOURCE_DIR "/tests/golden/" + std::string(c.file);
    const std::string made = bank_of(c.song);
    ASSERT_TRUE(testing::read_sf2(made).ok);
    if (made != testing::read_file(golden)) {
      const std::string fresh = std::string(FMQUILL_BINARY_DIR "/") + c.file;
      testing::write_file(fresh, made);
      ADD_FAILURE() << "the bank differs from " << golden
                    << "; if the change is meant, make it the new golden bank:\n  cp " << fresh
                    << " " << golden;
    }
  }
}

}  // namespace
}  // namespace fmquill
