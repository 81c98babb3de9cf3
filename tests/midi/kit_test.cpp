// The drum kit of a rhythm song: a key for every sound a drum makes, and
// every hit of the MIDI file at its sound's key, held against the chip's
// registers at each hit, for --full and for --sf2 with its bank.
#include "midi/kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chip/pitch.h"
#include "readings.h"
#include "rix_song.h"
#include "sf2_reading.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::Instrument;
using testing::RixSong;
using testing::TempDir;

// What a hit of these songs sounds with, read from the chip's registers
// after its tick: the drum, the pitch registers of the channels its sound
// runs at (the bass drum 6, the snare 7, the tom 8, the cymbal and hi-hat
// 7 and 8), whether its key was already up again, and its sounding
// operator's register 20 (EG type, multiplier...). Their instruments
// differ in nothing else, so nothing else tells two sounds apart.
using Sound = std::vector<int>;
struct Hit {
  int tick;
  Sound sound;
};
std::vector<Hit> hits_on_the_chip(const testing::ChipLog& log) {
  const int channels[kDrums][2] = {{6, 6}, {7, 7}, {8, 8}, {7, 8}, {7, 8}};
  std::vector<Hit> hits;
  for (int t = 0; t < static_cast<int>(log.ticks.size()); ++t) {
    const testing::ChipTick& tick = log.ticks[static_cast<std::size_t>(t)];
    for (const Drum d : kEveryDrum) {
      const unsigned bit = drum_bit(d);
      if ((tick.drum_presses & bit) == 0) continue;
      Sound s = {d, (tick.regs[0xBD] & bit) == 0};
      for (int c : channels[d]) {
        s.push_back(tick.regs[0xA0 + c]);
        s.push_back(tick.regs[0xB0 + c] & 0x1F);
      }
      s.push_back(tick.regs[static_cast<std::size_t>(0x20 + drum_slot(d))]);
      hits.push_back(Hit{t, s});
    }
  }
  return hits;
}

// One hit per tick group: drum d at param p, then a few ticks; the drum's
// instrument loaded just before the hit where one is named.
struct Strike {
  Drum drum;
  int param;
  bool released_at_once = false;
  int instrument = -1;
};
// The instruments: 0 falls fast and keeps no level, so that no drum holds
// under its key unless another instrument is loaded; 1 is 0 with a slow
// release, and 2 is 1 with the EG type set, so that it holds.
RixSong drum_song(const std::vector<Strike>& strikes) {
  RixSong s(3);
  const Instrument slow = testing::struck_voice(10, 3, 8, 7, 8);
  Instrument holding = slow;
  holding.mod(Instrument::kEgType, 1);
  s.rhythm_mode().define(0, testing::struck_voice(10, 6, 8, 7, 8)).define(1, slow);
  s.define(2, holding);
  for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
  for (const Strike& k : strikes) {
    if (k.instrument >= 0) s.instrument(6 + k.drum, k.instrument);
    s.drum(k.drum, k.param);
    if (k.released_at_once) s.drum(k.drum, 0);
    s.wait(6);
  }
  return s.wait(6).end();
}

struct KitCase {
  const char* name;
  std::vector<Strike> strikes;
  // The key of each distinct sound, in order of first hit.
  std::vector<int> gm_keys;    // --full: General MIDI notes only
  std::vector<int> bank_keys;  // --sf2: one key per sound
};

const std::vector<KitCase>& kit_cases() {
  static const std::vector<KitCase> cases = {
      {"a tom fill at four pitches: the four middle toms by pitch",
       {{kTom, 60}, {kTom, 55}, {kTom, 50}, {kTom, 45}, {kTom, 60}},
       {48, 47, 45, 43},
       {48, 47, 45, 43}},
      {"one tom: General MIDI's low tom", {{kTom, 52}, {kTom, 52}}, {45}, {45}},
      {"the bass drum at three tunings: a key past the General MIDI kit for the third",
       {{kBassDrum, 36}, {kBassDrum, 43}, {kBassDrum, 36}, {kBassDrum, 48}},
       {36, 35, 35},
       {36, 35, 82}},
      {"seven toms: spread over General MIDI's six, the seventh key of its own",
       {{kTom, 40}, {kTom, 44}, {kTom, 48}, {kTom, 52}, {kTom, 56}, {kTom, 60}, {kTom, 64}},
       {41, 41, 43, 45, 47, 48, 50},
       {41, 82, 43, 45, 47, 48, 50}},
      {"the snare before and after the tom tunes channel 7",
       {{kSnare, 60}, {kTom, 48}, {kSnare, 60}, {kSnare, 60}},
       {38, 45, 40},
       {38, 45, 40}},
      {"a hi-hat struck and released inside one tick sounds apart",
       {{kTom, 50}, {kHiHat, 72}, {kHiHat, 72, true}, {kHiHat, 72}},
       {45, 42, 44},
       {45, 42, 44}},
      // The player keys channel 7 seven semitones above the tom, at its
      // highest note 95 at most: from note 88 up, only channel 8 tells
      // these toms apart and orders them.
      {"toms at notes 88 to 95, struck out of order: four sounds, keys by channel 8's pitch",
       {{kTom, 12 + 95}, {kTom, 12 + 90}, {kTom, 12 + 88}, {kTom, 12 + 93}},
       {48, 45, 43, 47},
       {48, 45, 43, 47}},
      {"the tom's instrument loaded again with only its EG type changed: a second sound",
       {{kTom, 52, false, 1}, {kTom, 52, false, 2}, {kTom, 52, false, 1}},
       {45, 47},
       {45, 47}},
  };
  return cases;
}

TEST(Kit, EachSoundItsKeyAndEachHitAtItsSoundsKey) {
  for (const KitCase& c : kit_cases()) {
    SCOPED_TRACE(c.name);
    const RixSong song = drum_song(c.strikes);
    TempDir dir;
    ASSERT_TRUE(song.save(dir / "x.RIX"));
    const std::vector<Hit> hits = hits_on_the_chip(testing::chip_log(dir / "x.RIX"));
    ASSERT_EQ(hits.size(), c.strikes.size());
    std::map<Sound, std::size_t> sound_number;
    for (const Hit& h : hits) sound_number.emplace(h.sound, sound_number.size());

    for (const bool bank : {false, true}) {
      SCOPED_TRACE(bank ? "--sf2" : "--full");
      const std::vector<int>& keys = bank ? c.bank_keys : c.gm_keys;
      ASSERT_EQ(keys.size(), sound_number.size()) << "distinct sounds on the chip";
      // Each mode into a file of its own, so that neither reads the
      // other's.
      const std::string name = bank ? "bank" : "full";
      const testing::RunResult r =
          testing::run_fmquill({bank ? "--sf2" : "--full", "x.RIX", name + ".mid"}, dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      const testing::Heard heard = testing::hear(testing::midicsv(dir / name + ".mid"));
      EXPECT_TRUE(heard.problems.empty()) << heard.problems.front();
      std::vector<testing::HeardNote> drums;
      for (const testing::HeardNote& n : heard.notes) {
        if (n.channel == 9) drums.push_back(n);
      }
      ASSERT_EQ(drums.size(), hits.size());
      for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(drums[i].on, hits[i].tick);
        EXPECT_EQ(drums[i].note, keys[sound_number.at(hits[i].sound)]) << "hit " << i;
      }
      if (!bank) continue;

      // The bank's kit: a zone at each of those keys and no other, each
      // playing its sample unshifted, one exclusive class per drum.
      const testing::Sf2File sf2 = testing::read_sf2(testing::read_file(dir / "bank.sf2"));
      ASSERT_TRUE(sf2.ok);
      const testing::Sf2Instrument* kit = testing::kit_instrument(sf2);
      ASSERT_NE(kit, nullptr);
      std::multiset<int> zone_keys;
      std::map<int, int> class_of_key;
      for (const testing::Sf2Zone& z : kit->zones) {
        EXPECT_EQ(z.lo, z.hi);
        EXPECT_EQ(z.root(), z.lo);
        zone_keys.insert(z.lo);
        class_of_key[z.lo] = z.exclusive_class();
      }
      EXPECT_EQ(zone_keys, std::multiset<int>(keys.begin(), keys.end()));
      for (const auto& [sound, n] : sound_number) {
        for (const auto& [other, m] : sound_number) {
          const bool same_drum = sound[0] == other[0];
          EXPECT_EQ(class_of_key[keys[n]] == class_of_key[keys[m]], same_drum);
        }
      }
    }
  }
}

TEST(Kit, OnlyAFileWithItsOwnBankSelectsAProgramForTheKit) {
  // The kit's program is the bank's own preset: a --full file, played on
  // a General MIDI bank, leaves the percussion channel at its standard
  // kit; a --sf2 file selects the kit of its bank.
  const struct {
    const char* option;
    std::vector<int> programs;  // of the percussion channel, in order
  } modes[] = {{"--full", {}}, {"--sf2", {kKitProgram}}};
  TempDir dir;
  ASSERT_TRUE(drum_song({{kTom, 52}, {kSnare, 60}}).save(dir / "x.RIX"));
  for (const auto& m : modes) {
    SCOPED_TRACE(m.option);
    const std::string mid = std::string(m.option + 2) + ".mid";
    ASSERT_EQ(testing::run_fmquill({m.option, "x.RIX", mid}, dir.path()).status, 0);
    std::vector<int> programs;
    for (const testing::MidiRecord& r : testing::midi_records(testing::midicsv(dir / mid))) {
      if (r.type == "Program_c" && r.number(0) == 9) programs.push_back(r.number(1));
    }
    EXPECT_EQ(programs, m.programs);
  }
}

TEST(Kit, AKitOfAsManySoundsAsKeysGivesEachItsOwnKeyDownToZero) {
  // The snare, cymbal and hi-hat once, the bass drum at each of its 96
  // pitches, then toms at 40 pitches: 128 sounds (the kit's cap; the
  // toms past it play the tom's sound nearest in pitch). The General
  // MIDI kit's notes, then the keys above it, then those below it down to
  // 0, then its unused notes: every key of the 128 is one sound's.
  RixSong s(1);
  s.rhythm_mode().define(0, testing::struck_voice(10, 6, 8, 7, 8));
  for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
  for (const Drum d : {kSnare, kCymbal, kHiHat}) s.drum(d, 60).wait(2);
  for (int note = 0; note <= kHighestPlayerNote; ++note) s.drum(kBassDrum, 12 + note).wait(2);
  for (int note = 20; note < 60; ++note) s.drum(kTom, 12 + note).wait(2);
  TempDir dir;
  ASSERT_TRUE(s.wait(6).end().save(dir / "x.RIX"));
  const testing::RunResult r = testing::run_fmquill({"--sf2", "x.RIX"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;

  std::set<int> every_key;
  for (int k = 0; k < 128; ++k) every_key.insert(k);
  const testing::Sf2File sf2 = testing::read_sf2(testing::read_file(dir / "x.sf2"));
  ASSERT_TRUE(sf2.ok);
  const testing::Sf2Instrument* kit = testing::kit_instrument(sf2);
  ASSERT_NE(kit, nullptr);
  ASSERT_EQ(kit->zones.size(), 128u) << "the cap: 128 sounds";
  std::set<int> zone_keys;
  for (const testing::Sf2Zone& z : kit->zones) zone_keys.insert(z.lo);
  EXPECT_EQ(zone_keys, every_key) << "128 zones at 128 keys, 0 among them";

  const testing::Heard heard = testing::hear(testing::midicsv(dir / "x.mid"));
  std::set<int> played;
  for (const testing::HeardNote& n : heard.notes) {
    if (n.channel == 9) played.insert(n.note);
  }
  EXPECT_EQ(played, every_key) << "and every one of them played";
}

}  // namespace
}  // namespace fmquill
