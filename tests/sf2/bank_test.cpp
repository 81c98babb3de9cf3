// The bank of --sf2 as the real binary writes it: beside the MIDI file,
// loaded and played by real clients (FluidSynth, TiMidity++) without a
// warning, one pair a song; read back by the tests' own SoundFont reader
// (zones that tile the keys, root keys, the pitch each sample sounds at,
// the kit); and two golden banks held byte for byte.
#include "sf2/bank.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "capture/play.h"
#include "chip/envelope.h"
#include "chip/pitch.h"
#include "midi/kit.h"
#include "midi/translate.h"
#include "readings.h"
#include "real_records.h"
#include "rix_song.h"
#include "scales.h"
#include "sf2/budget.h"
#include "sf2/render.h"
#include "sf2_reading.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::Instrument;
using testing::RixSong;
using testing::TempDir;

// What a bank does to the samples it holds, done to samples in hand: the
// gain of all of them (the loudest value's), and a sample raised by it.
double bank_gain(const std::vector<Sample>& samples) {
  int peak = 1;
  for (const Sample& s : samples) peak = std::max(peak, sample_peak(s));
  return peak_gain(peak);
}
void amplify(Sample& s, double gain) {
  for (std::int16_t& v : s.pcm) v = amplified(v, gain);
}

RixSong drum_song() {
  RixSong s(1);
  s.rhythm_mode().define(0, testing::fm_voice());
  for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
  for (const Drum d : kEveryDrum) s.drum(d).wait(5);
  return s.wait(5).end();
}

TEST(Bank, PlaysWithRealClientsWithoutAWarning) {
  const struct {
    const char* name;
    RixSong song;
  } cases[] = {{"two patches", testing::two_patches_song()}, {"five drums", drum_song()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(c.song.save(dir / "x.RIX"));
    const auto r = testing::run_fmquill({"--sf2", "x.RIX"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("-> x.mid + x.sf2 ("), std::string::npos) << r.out;
    ASSERT_TRUE(testing::exists(dir / "x.sf2"));

    const auto fluid = testing::run(
        "/usr/bin/fluidsynth",
        {"-ni", "-R", "0", "-C", "0", "-F", dir / "x.wav", dir / "x.sf2", dir / "x.mid"});
    EXPECT_EQ(fluid.status, 0);
    EXPECT_EQ(fluid.err.find("warning"), std::string::npos) << fluid.err;
    EXPECT_EQ(fluid.err.find("error"), std::string::npos) << fluid.err;
    const std::string wav = testing::read_file(dir / "x.wav");
    ASSERT_GT(wav.size(), 44u + 44100u);
    EXPECT_NE(wav.substr(44).find_first_not_of('\0'), std::string::npos)
        << "FluidSynth played silence";

    const auto timidity = testing::run(
        "/usr/bin/timidity",
        {"-x", "soundfont " + dir / "x.sf2", "-Ow", "-o", dir / "t.wav", dir / "x.mid"});
    EXPECT_EQ(timidity.status, 0) << timidity.err;
    EXPECT_EQ(timidity.err.find("arning"), std::string::npos) << timidity.err;

    // The file selects every patch through Bank Select and program, and
    // the kit by its program on the percussion channel, and FluidSynth
    // finds a preset there: it lists them as "BBB-PPP name".
    testing::write_file(dir / "list", "inst 1\n");
    const auto listed =
        testing::run("/usr/bin/fluidsynth", {"-ni", "-q", "-f", dir / "list", dir / "x.sf2"});
    std::set<std::pair<int, int>> presets;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
      int bank = 0, program = 0;
      if (std::sscanf(line.c_str(), "%d-%d", &bank, &program) == 2) presets.insert({bank, program});
    }
    EXPECT_EQ(presets.count({0, 0}), 1u) << listed.out;
    const testing::Heard h = testing::hear(testing::midicsv(dir / "x.mid"));
    for (const testing::HeardNote& n : h.notes) {
      const std::pair<int, int> selected =
          n.channel == 9 ? std::pair{128, n.program} : std::pair{n.bank, n.program};
      if (n.channel != 9) {
        EXPECT_GE(n.bank, 1);
      } else {
        EXPECT_EQ(n.program, kKitProgram);
      }
      EXPECT_EQ(presets.count(selected), 1u)
          << "no preset " << selected.first << "-" << selected.second << " in\n"
          << listed.out;
    }
  }
}

// Each patch's program in a file, by the "(patch N" of its track's name.
std::map<int, int> programs_by_patch(const std::string& csv) {
  std::map<int, std::string> names;
  std::map<int, int> programs;
  for (const testing::MidiRecord& r : testing::midi_records(csv)) {
    const std::size_t at = r.line.find("(patch ");
    if (r.type == "Title_t" && at != std::string::npos) names[r.track] = r.line.substr(at + 7);
    if (r.type == "Program_c" && names.count(r.track) != 0) {
      programs[std::stoi(names[r.track])] = r.number(1);
    }
  }
  return programs;
}

// A sequencer that sets bank 0 on every track it imports finds each
// patch there, at a program no other patch has: its own by timbre where
// it is free, named by the song, the patch and the program.
TEST(Bank, EveryPatchAtBankZeroAtAProgramOfItsOwn) {
  std::vector<std::pair<std::string, std::string>> songs;  // path, stem
  TempDir dir;
  ASSERT_TRUE(testing::two_patches_song().save(dir / "two.RIX"));
  songs.emplace_back(dir / "two.RIX", "two");
  const std::string data = testing::testdata_dir();
  if (!data.empty()) {
    songs.emplace_back(data + "/RI051.RIX", "RI051");
    songs.emplace_back(data + "/03B.RIX", "03B");
  }
  for (const auto& [path, stem] : songs) {
    SCOPED_TRACE(stem);
    ASSERT_EQ(testing::run_fmquill({"-f", path, dir / "f.mid"}, dir.path()).status, 0);
    ASSERT_EQ(testing::run_fmquill({"-s", path, dir / "s.mid"}, dir.path()).status, 0);
    const std::map<int, int> full = programs_by_patch(testing::midicsv(dir / "f.mid"));
    const std::map<int, int> own = programs_by_patch(testing::midicsv(dir / "s.mid"));
    ASSERT_EQ(full.size(), own.size());
    std::multiset<int> taken;
    for (const auto& [patch, program] : own) taken.insert(program);
    const testing::Sf2File bank = testing::read_sf2(testing::read_file(dir / "s.sf2"));
    ASSERT_TRUE(bank.ok);
    for (const auto& [patch, program] : own) {
      SCOPED_TRACE(patch);
      EXPECT_EQ(taken.count(program), 1u) << "a program of its own";
      EXPECT_TRUE(program == full.at(patch) || taken.count(full.at(patch)) == 1)
          << "its own program where no other patch has it";
      const auto at_zero =
          std::find_if(bank.presets.begin(), bank.presets.end(),
                       [&](const auto& p) { return p.bank == 0 && p.program == program; });
      ASSERT_NE(at_zero, bank.presets.end());
      EXPECT_EQ(at_zero->name.rfind(stem + " p" + std::to_string(patch) + " ", 0), 0u)
          << at_zero->name;
    }
  }
}

TEST(Bank, ASongWithoutNotesWritesNeitherFile) {
  TempDir dir;
  ASSERT_TRUE(RixSong().wait(3).end().save(dir / "quiet.RIX"));
  const auto quiet = testing::run_fmquill({"-s", "quiet.RIX"}, dir.path());
  EXPECT_EQ(quiet.out, "  [空]  quiet.RIX\n");
  EXPECT_FALSE(testing::exists(dir / "quiet.sf2"));
  EXPECT_FALSE(testing::exists(dir / "quiet.mid"));
}

TEST(Bank, FolderModeWritesOnePairPerSong) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  ASSERT_TRUE(testing::two_patches_song().save(dir / "in/a.RIX"));
  ASSERT_TRUE(RixSong().wait(3).end().save(dir / "in/quiet.RIX"));
  const auto r = testing::run_fmquill({"in", "out", "-s"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  [OK]  in/a.RIX  ->  out/a.mid + out/a.sf2   ("), std::string::npos)
      << r.out;
  EXPECT_TRUE(testing::exists(dir / "out/a.sf2"));
  EXPECT_FALSE(testing::exists(dir / "out/quiet.sf2"));
  EXPECT_FALSE(testing::exists(dir / "out/quiet.mid"));
}

TEST(Bank, AFolderRunGivesEachSongTheFilesItGetsAlone) {
  // The emulator's snare, cymbal and hi-hat take their noise from the C
  // library's rand(), so a kit's samples would depend on how much of it
  // the songs converted before had used up.
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "alone").c_str(), 0755), 0);
  const char* names[] = {"a", "b", "c"};
  for (int n = 0; n < 3; ++n) {
    RixSong s(1);
    s.rhythm_mode().define(0, testing::fm_voice(10 + 8 * n));
    for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
    for (int i = 0; i < 6; ++i) s.drum(kEveryDrum[1 + i % 4], 48 + 5 * n + i).wait(4 + n);
    ASSERT_TRUE(s.wait(5).end().save(dir / "in/" + names[n] + ".RIX"));
  }
  const auto folder = testing::run_fmquill({"-s", "in", "out"}, dir.path());
  ASSERT_EQ(folder.status, 0) << folder.err;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string song = dir / "in/" + name + ".RIX";
    const auto alone =
        testing::run_fmquill({"-s", song, dir / "alone/" + name + ".mid"}, dir.path());
    ASSERT_EQ(alone.status, 0) << alone.err;
    for (const char* suffix : {".sf2", ".mid"}) {
      const std::string from_folder = testing::read_file(dir / "out/" + name + suffix);
      ASSERT_FALSE(from_folder.empty()) << suffix;
      EXPECT_TRUE(from_folder == testing::read_file(dir / "alone/" + name + suffix)) << suffix;
    }
  }
}

// --- Banks read back ---------------------------------------------------------------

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
double chip_hz_of_note(int n) { return 2 * testing::hz_of_note(n); }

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
  s.define(0, testing::sine_voice()).instrument(0, 0);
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
      // The player's tuning, which the file's bends carry, is the
      // sample's own: its header's correction brings it to its root's
      // equal-tempered pitch.
      EXPECT_NEAR(1200 * std::log2(hz / chip_hz_of_note(z.root())) + s.pitch_correction, 0.0, 1.0)
          << "the sample sounds at its root key (" << hz << " Hz), corrected by "
          << s.pitch_correction;
    }
    EXPECT_EQ(next_key, 128) << "every key has a zone";
  }
}

TEST(BankFile, TheKitGivesEachDrumItsOwnKeyAndClass) {
  RixSong s(2);
  const Instrument struck = testing::struck_voice(10, 10, 10, 10, 8);
  s.rhythm_mode().define(0, testing::fm_voice()).define(1, struck);
  for (int c = 6; c <= 10; ++c) s.instrument(c, 1);
  s.instrument(0, 0).on(0, 60);
  for (const Drum d : kEveryDrum) s.drum(d, 48).wait(4);
  const testing::Sf2File bank = testing::read_sf2(bank_of(s.wait(4).end()));
  ASSERT_TRUE(bank.ok);
  const testing::Sf2Instrument* kit = testing::kit_instrument(bank);
  ASSERT_NE(kit, nullptr);
  std::set<int> keys, classes;
  for (const testing::Sf2Zone& z : kit->zones) {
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

// The generators and the constant modulator of the zones' envelopes: a
// modulator from channel pressure read from 1 down (the format's source
// 0x010D: negative, unipolar, linear), which is 1 for as long as no
// channel pressure is sent, and the MIDI files send none.
constexpr int kNoPressure = 0x010D;
constexpr int kGenInitialFilterFc = 8, kGenModEnvToFilterFc = 11, kGenReleaseModEnv = 30,
              kGenDecayVolEnv = 36, kGenSustainVolEnv = 37, kGenReleaseVolEnv = 38;

TEST(BankFile, AZoneDecaysToItsSustainLevelInTheChipsTimeForEitherReadingOfADecay) {
  // A held carrier falling to sustain level 3, 9 dB down. TiMidity++ takes
  // a zone's decay as the time to reach the sustain level and reads no
  // modulators; the standard, and FluidSynth, as the time of a 96 dB fall.
  // The generator is TiMidity++'s reading, 9/96 of the chip's fall, and a
  // constant modulator adds 1200 log2(96 / 9) timecents for the others.
  Instrument held = testing::sine_voice();
  held.car(Instrument::kDecay, 6).car(Instrument::kSustain, 3);
  RixSong s(1);
  s.define(0, held).instrument(0, 0).on(0, 60).wait(20).off(0).wait(4).end();
  const std::vector<std::uint8_t> bytes = s.bytes();
  FullSong full;
  ASSERT_EQ(full_song(song_bytes(bytes), full), kConverted);
  const testing::Sf2File bank = testing::read_sf2(bank_of(s));
  ASSERT_TRUE(bank.ok);
  ASSERT_EQ(bank.instruments.size(), 1u);
  ASSERT_EQ(bank.instruments[0].zones.size(), 1u);
  const testing::Sf2Zone& z = bank.instruments[0].zones[0];
  const Envelope e = envelope(full.patches[0].regs, kCarrier, player_pitch(z.root()).b0);
  ASSERT_EQ(e.sustain_db, 9.0);

  EXPECT_NEAR(z.gen(kGenDecayVolEnv, 0), 1200 * std::log2(e.decay * 9 / 96), 1.0)
      << "the time to the sustain level";
  EXPECT_NEAR(z.gen(kGenSustainVolEnv, 0), 90 / 0.96, 0.5) << "9 dB in centibels of 96 dB";
  const std::vector<testing::Sf2Modulator> mods = z.mods_to(kGenDecayVolEnv);
  ASSERT_EQ(mods.size(), 1u) << "the decay's correction";
  EXPECT_EQ(mods[0].source, kNoPressure);
  EXPECT_EQ(mods[0].amount_source, 0);
  EXPECT_EQ(mods[0].transform, 0);
  EXPECT_NEAR(mods[0].amount, 1200 * std::log2(96.0 / 9), 1.0) << "lengthens it";
  EXPECT_NEAR(z.gen(kGenDecayVolEnv, 0) + mods[0].amount, 1200 * std::log2(e.decay), 1.0)
      << "to the chip's time of a 96 dB fall";
}

TEST(BankFile, AZoneOfAClassIsCutAtOnceAndReleasesAsBeforeOtherwise) {
  // FluidSynth releases a voice its class cuts at -200 timecents plus the
  // zone's modulators of that release: a constant one of -11,800 makes it
  // -12,000, its shortest (1 ms), and the generator carries 11,800 more,
  // so that every other release, generator and modulator, is as it was.
  // A percussive drum's sample does not loop: its volume envelope is cut.
  // A melodic zone's loops, and TiMidity++ reads its volume release from
  // the generator alone: there the modulation envelope is cut, which holds
  // the filter open (20 Hz raised by 12,000 cents) while it is up, through
  // a note-off's release of 8,000 timecents.
  RixSong s(2);
  s.rhythm_mode()
      .define(0, testing::fm_voice())
      .define(1, testing::struck_voice(10, 10, 10, 10, 8));
  for (int c = 6; c <= 10; ++c) s.instrument(c, 1);
  s.instrument(0, 0).on(0, 60).drum(kBassDrum, 48).wait(8).off(0).wait(4);
  const testing::Sf2File bank = testing::read_sf2(bank_of(s.end()));
  ASSERT_TRUE(bank.ok);
  const testing::Sf2Instrument* kit = testing::kit_instrument(bank);
  ASSERT_NE(kit, nullptr);
  ASSERT_EQ(kit->zones.size(), 1u);
  ASSERT_FALSE(bank.instruments.empty());
  const struct {
    const char* name;
    testing::Sf2Zone zone;
    bool looped;
    int cut_gen, own_release;  // the release the cut shortens, and its own
  } cases[] = {
      {"the melodic zone", bank.instruments[0].zones.at(0), true, kGenReleaseModEnv, 8000},
      {"the percussive drum", kit->zones[0], false, kGenReleaseVolEnv, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::Sf2Zone& z = c.zone;
    ASSERT_EQ(z.looped(), c.looped);
    ASSERT_NE(z.exclusive_class(), 0);
    const std::vector<testing::Sf2Modulator> mods = z.mods_to(c.cut_gen);
    ASSERT_EQ(mods.size(), 1u) << "the cut's modulator";
    EXPECT_EQ(mods[0].source, kNoPressure);
    EXPECT_EQ(-200 + mods[0].amount, -12000) << "a cut takes 1 ms";
    EXPECT_EQ(z.gen(c.cut_gen, 0) + mods[0].amount, c.own_release) << "any other release as before";
    const int other = c.cut_gen == kGenReleaseVolEnv ? kGenReleaseModEnv : kGenReleaseVolEnv;
    EXPECT_TRUE(z.mods_to(other).empty()) << "one release cut";
    EXPECT_EQ(z.gen(kGenInitialFilterFc, 13500), c.looped ? 1500 : 13500) << "20 Hz where it loops";
    EXPECT_EQ(z.gen(kGenModEnvToFilterFc, 0), c.looped ? 12000 : 0) << "opened while it is up";
  }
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
  for (const Drum d : kEveryDrum) s.instrument(6 + d, d == kSnare ? 1 : d == kTom ? 2 : 0);
  s.drum(kSnare, 60).drum(kTom, 48);
  for (int param : {36, 43, 36, 43}) s.drum(kBassDrum, param).wait(9);
  s.wait(40).drum(kTom, 0).wait(60).drum(kSnare, 0);
  const testing::Sf2File bank = testing::read_sf2(bank_of(s.wait(4).end()));
  ASSERT_TRUE(bank.ok);
  const testing::Sf2Instrument* kit = testing::kit_instrument(bank);
  ASSERT_NE(kit, nullptr);
  std::map<int, testing::Sf2Sample> by_key;
  std::map<int, testing::Sf2Zone> zones;
  for (const testing::Sf2Zone& z : kit->zones) {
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

// A patch that holds its level under the key (EG type set, as fm_voice
// has it), falling to sustain level 3 first, with release rate 6; a drum
// other than the bass drum takes its modulator's half.
Instrument held_drum_voice() {
  Instrument held = testing::fm_voice(0, 1, 6);
  held.mod(Instrument::kDecay, 8).mod(Instrument::kSustain, 3);
  return held;
}

TEST(BankFile, AHeldDrumLoopsWholePeriodsOfItsChannelWhereItsRenderLoops) {
  // A held tom at four notes from 88 up, where the player keys channel 7
  // at 95 (its highest) for all of them, a hit every 20 ticks, the last
  // held 60 ticks and heard to the end of the song, 40 ticks later: each
  // loops whole periods of channel 8's pitch, the tom's own, from where
  // its render loops to where it does. Each sample is heard until the
  // tom's next hit or the song's end, 10 ms more to fade, and held until
  // the next hit or its release (drum_times in the bank); the toms keep
  // their keys in pitch order.
  const struct {
    int note, key, heard_ticks, down_ticks;
  } toms[] = {{95, 48, 20, 20}, {90, 45, 20, 20}, {88, 43, 20, 20}, {93, 47, 100, 60}};
  RixSong s(1);
  s.rhythm_mode().define(0, held_drum_voice());
  for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
  for (int i = 0; i < 3; ++i) s.drum(kTom, 12 + toms[i].note).wait(20);
  s.drum(kTom, 12 + toms[3].note).wait(60).drum(kTom, 0).wait(40).end();
  const std::vector<std::uint8_t> bytes = s.bytes();

  FullSong full;
  ASSERT_EQ(full_song(song_bytes(bytes), full), kConverted);
  ASSERT_EQ(full.drum_sounds.size(), 4u);
  const testing::Sf2File bank = testing::read_sf2(bank_of(s));
  ASSERT_TRUE(bank.ok);
  const testing::Sf2Instrument* kit = testing::kit_instrument(bank);
  ASSERT_NE(kit, nullptr);
  // The four are the bank's only samples, raised alike by its gain.
  std::vector<Sample> renders;
  for (std::size_t i = 0; i < 4; ++i) {
    renders.push_back(render_drum(full.drum_sounds[i], kMaxSettle,
                                  toms[i].heard_ticks * kSamplesPerTick + 441,
                                  toms[i].down_ticks * kSamplesPerTick));
  }
  const double gain = bank_gain(renders);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(::testing::Message() << "the tom at note " << toms[i].note);
    const auto zone = std::find_if(kit->zones.begin(), kit->zones.end(),
                                   [&](const testing::Sf2Zone& z) { return z.lo == toms[i].key; });
    ASSERT_NE(zone, kit->zones.end());
    ASSERT_TRUE(zone->looped());
    const testing::Sf2Sample& got = bank.samples.at(static_cast<std::size_t>(zone->sample()));
    const std::uint32_t loop_start = got.loop_start - got.start;
    const std::uint32_t loop_end = got.loop_end - got.start;

    const PitchRegs channel_8 = player_pitch(toms[i].note);
    const std::uint32_t period = loop_samples(chip_hz(channel_8.a0, channel_8.b0));
    EXPECT_EQ((loop_end - loop_start) % period, 0u)
        << "a loop of " << loop_end - loop_start << " samples, periods of " << period;

    Sample rendered = renders[i];
    ASSERT_TRUE(rendered.looped);
    EXPECT_EQ(loop_start, rendered.loop_start);
    EXPECT_EQ(loop_end, rendered.loop_end);
    EXPECT_LT(rendered.loop_end, rendered.pcm.size()) << "the render goes on past its loop";
    amplify(rendered, gain);
    EXPECT_TRUE(got.pcm == rendered.pcm)
        << got.pcm.size() << " samples, rendered " << rendered.pcm.size();
  }
}

// The loudest value of pcm.
int peak_of(const std::vector<std::int16_t>& pcm) {
  int peak = 0;
  for (const std::int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak;
}

TEST(BankLevel, TheGainRaisesEverySampleFiveTimesOrAsFarAsTheLoudestFits) {
  const auto peaking = [](std::vector<std::int16_t> values) {
    Sample s;
    s.pcm = std::move(values);
    return s;
  };
  // 40 values of 100, one of them v, at i: past the first blocks of values
  // the peak is looked for in and in the last few after them.
  const auto long_with = [&](std::size_t i, std::int16_t v) {
    std::vector<std::int16_t> values(40, 100);
    values.at(i) = v;
    return peaking(values);
  };
  const struct {
    const char* name;
    std::vector<Sample> samples;
    double gain;
  } cases[] = {
      {"melodic voices at the chip's full level", {peaking({4096, -4096}), peaking({-2000})}, 5},
      {"nothing to raise", {}, 5},
      {"a rhythm-mode drum beside them", {peaking({4096}), peaking({-16384, 9})}, 32767.0 / 16384},
      {"one at full scale already", {peaking({-32768}), peaking({4096})}, 1},
      {"the loudest in a long sample's first block", {long_with(3, -20000)}, 32767.0 / 20000},
      {"the loudest in its second block", {long_with(21, 20000)}, 32767.0 / 20000},
      {"the loudest among its last values", {long_with(38, -20000)}, 32767.0 / 20000},
      {"full scale, negative, in a long sample", {long_with(17, -32768)}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(bank_gain(c.samples), c.gain);
  }
  Sample s = peaking({-16384, 16384, 3, -3, 0});
  amplify(s, 32767.0 / 16384);
  EXPECT_EQ(s.pcm, (std::vector<std::int16_t>{-32767, 32767, 6, -6, 0})) << "rounded, no clip";
}

TEST(BankLevel, TheBanksSamplesAreTheChipsRaisedAlikeAndTheLoudestFillsSixteenBits) {
  // RI051's first record, one operator sounding at a fifth of full scale
  // at full level, raised five times; a voice whose two operators both
  // sound at full level (additive, the modulator at Total Level 0), twice
  // as loud, raised only as far as 16 bits hold it; RI051's record beside
  // rhythm mode's bass drum on that voice, which the chip plays twice as
  // loud again, raised as far as the drum's fits.
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "no ../shared/testdata beside the project";
  const Instrument both_sounding = testing::fm_voice(0).mod(Instrument::kConnection, 0);
  const struct {
    const char* name;
    bool additive, drum;
    double gain;  // 0: as far as the loudest sample fits
  } cases[] = {{"RI051's first record", false, false, kChipLevelGain},
               {"both operators at full level", true, false, 0},
               {"beside the bass drum", false, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RixSong s(2);
    s.define(0, c.additive ? both_sounding : testing::records_of(data + "/RI051.RIX").at(0));
    s.define(1, both_sounding).instrument(0, 0);
    if (c.drum) {
      s.rhythm_mode();
      for (int ch = 6; ch <= 10; ++ch) s.instrument(ch, 1);
    }
    s.on(0, 60).wait(20).off(0);
    if (c.drum) s.drum(kBassDrum, 36).wait(20).drum(kBassDrum, 0);
    s.wait(20).end();
    FullSong full;
    ASSERT_EQ(full_song(song_bytes(s.bytes()), full), kConverted);
    const testing::Sf2File bank = testing::read_sf2(bank_of(s));
    ASSERT_TRUE(bank.ok);
    ASSERT_FALSE(bank.instruments.empty());
    const testing::Sf2Zone& zone = bank.instruments[0].zones.at(0);
    Sample melodic = render_patch(full.patches.at(0).regs, zone.root(), kMaxSettle);
    int loudest = peak_of(melodic.pcm);
    if (c.drum) {
      const testing::Sf2Instrument* kit = testing::kit_instrument(bank);
      ASSERT_NE(kit, nullptr);
      loudest = peak_of(render_drum(full.drum_sounds.at(0), kMaxSettle).pcm);
      EXPECT_EQ(peak_of(bank.samples.at(static_cast<std::size_t>(kit->zones.at(0).sample())).pcm),
                32767);
    }
    const double gain = c.gain > 0 ? c.gain : 32767.0 / loudest;
    if (c.gain > 0) {
      EXPECT_LE(loudest * c.gain, 32767);
    } else {
      EXPECT_GT(loudest * kChipLevelGain, 32767) << "too soft to limit the gain";
    }
    amplify(melodic, gain);
    EXPECT_TRUE(bank.samples.at(static_cast<std::size_t>(zone.sample())).pcm == melodic.pcm);
    for (const testing::Sf2Sample& sample : bank.samples) EXPECT_LE(peak_of(sample.pcm), 32767);
  }
}

// A rhythm song whose drums all take held_drum_voice, to strike them in.
RixSong held_drum_song() {
  RixSong s(1);
  s.rhythm_mode().define(0, held_drum_voice());
  for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
  return s;
}

// The bank of song read back: its kit's zones (none where it has no
// kit) and each zone's sample.
struct KitOfBank {
  testing::Sf2File bank;
  std::vector<testing::Sf2Zone> zones;
  const std::vector<std::int16_t>& pcm(const testing::Sf2Zone& z) const {
    return bank.samples.at(static_cast<std::size_t>(z.sample())).pcm;
  }
};
KitOfBank kit_of(const RixSong& song) {
  KitOfBank k{testing::read_sf2(bank_of(song)), {}};
  const testing::Sf2Instrument* kit = testing::kit_instrument(k.bank);
  if (kit != nullptr) k.zones = kit->zones;
  return k;
}

TEST(BankFile, ADrumHeldPastTwelveSecondsGetsTwelveSecondsOfSample) {
  // The held tom down for 15 s and heard to the song's end just after: its
  // sample stops at the cap, 12 s, which no drum sample passes.
  const KitOfBank k =
      kit_of(held_drum_song().drum(kTom, 60).wait(15 * 70).drum(kTom, 0).wait(10).end());
  ASSERT_EQ(k.zones.size(), 1u);
  EXPECT_TRUE(k.zones[0].looped());
  EXPECT_EQ(k.pcm(k.zones[0]).size(), 12u * 44100);
}

TEST(BankFile, AHeldDrumReleasedInTheTickItWasStruckPlaysOutUnlooped) {
  // Struck and released inside one tick, the held tom sounded on the chip
  // only through its release: its sample plays that out, unlooped, to
  // silence, well before the song ends 400 ticks later.
  const KitOfBank k = kit_of(held_drum_song().drum(kTom, 60).drum(kTom, 0).wait(400).end());
  ASSERT_EQ(k.zones.size(), 1u);
  EXPECT_FALSE(k.zones[0].looped());
  const std::vector<std::int16_t>& pcm = k.pcm(k.zones[0]);
  ASSERT_GT(pcm.size(), 441u);
  EXPECT_LT(pcm.size(), 400u * kSamplesPerTick) << "it ends by itself";
  int loudest = 0, last = 0;
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    const int v = std::abs(static_cast<int>(pcm[i]));
    loudest = std::max(loudest, v);
    if (i >= pcm.size() - 441) last = std::max(last, v);
  }
  EXPECT_GT(loudest, 1000);
  EXPECT_LT(last, loudest / 1000) << "silent at its end";
}

TEST(BankFile, AKitSampleLastsTheLongestTimeItsSoundIsHeard) {
  // One bass drum sound that rings for seconds, struck three times: each
  // hit is heard until the next (whose exclusive class cuts it) or the
  // song's end, and the sample lasts the longest of those, wherever it
  // falls, and 10 ms more over which it fades out.
  Instrument ringing = testing::fm_voice(10, 1, 2);
  ringing.mod(Instrument::kEgType, 0).mod(Instrument::kDecay, 15).mod(Instrument::kSustain, 3);
  ringing.car(Instrument::kEgType, 0).car(Instrument::kDecay, 15).car(Instrument::kSustain, 3);
  const struct {
    const char* name;
    int gaps[3];  // ticks from each hit to the next, the last to the song's end
  } cases[] = {{"the longest first", {30, 10, 10}},
               {"the longest between", {10, 30, 10}},
               {"the longest last", {10, 10, 30}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RixSong s(1);
    s.rhythm_mode().define(0, ringing);
    for (int c6 = 6; c6 <= 10; ++c6) s.instrument(c6, 0);
    for (const int gap : c.gaps) s.drum(kBassDrum, 36).wait(gap);
    const testing::Sf2File bank = testing::read_sf2(bank_of(s.end()));
    ASSERT_TRUE(bank.ok);
    const testing::Sf2Instrument* kit = testing::kit_instrument(bank);
    ASSERT_NE(kit, nullptr);
    ASSERT_EQ(kit->zones.size(), 1u);
    EXPECT_EQ(bank.samples.at(static_cast<std::size_t>(kit->zones[0].sample())).pcm.size(),
              30u * kSamplesPerTick + 441);
  }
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
  s.define(0, testing::sine_voice()).define(1, plucked).define(2, additive).define(3, scaled);
  for (int c = 0; c < 4; ++c) s.instrument(c, c);
  for (int i = 0; i < 4; ++i) {
    s.on(0, 40 + 8 * i).on(1, 60 + 2 * i).wait(4).on(2, 70 + i).on(3, i % 2 == 0 ? 30 : 93).wait(4);
    s.off(0).off(1).off(2).off(3).wait(2);
  }
  return s.end();
}

RixSong golden_rhythm() {
  RixSong s(3);
  const Instrument struck = testing::struck_voice(10, 10, 10, 11, 9);
  Instrument noisy = struck;
  noisy.mod(Instrument::kFeedback, 7).car(Instrument::kMult, 5);
  s.rhythm_mode().define(0, testing::fm_voice()).define(1, struck).define(2, noisy);
  s.instrument(0, 0);
  for (int c = 6; c <= 10; ++c) s.instrument(c, 1 + c % 2);
  const Drum pattern[8] = {kBassDrum, kHiHat, kSnare, kHiHat, kBassDrum, kTom, kCymbal, kHiHat};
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
