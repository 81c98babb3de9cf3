// The drum kit of a rhythm song: a key for every sound a drum makes, and
// every hit of the MIDI file at its sound's key, held against the chip's
// registers at each hit, for --full and for --sf2 with its bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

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
// 7 and 8), and whether its key was already up again. Their instruments
// stay as loaded, so nothing else tells two sounds apart.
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
      hits.push_back(Hit{t, s});
    }
  }
  return hits;
}

// One hit per tick group: drum d at param p, then a few ticks.
struct Strike {
  Drum drum;
  int param;
  bool released_at_once = false;
};
RixSong drum_song(const std::vector<Strike>& strikes) {
  RixSong s(1);
  // Falls fast and keeps no level: no drum here holds under its key.
  s.rhythm_mode().define(0, testing::struck_voice(10, 6, 8, 7, 8));
  for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
  for (const Strike& k : strikes) {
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
      const testing::RunResult r =
          testing::run_fmquill({bank ? "--sf2" : "--full", "x.RIX"}, dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      const testing::Heard heard = testing::hear(testing::midicsv(dir / "x.mid"));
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
      const testing::Sf2File sf2 = testing::read_sf2(testing::read_file(dir / "x.sf2"));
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

}  // namespace
}  // namespace fmquill
