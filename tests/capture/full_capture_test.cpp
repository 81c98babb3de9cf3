// The full sampler fed register values tick by tick, as the player would
// write them: what it tells, in the chip's terms, of the key presses, the
// pitch and level under a held key, the patches and the drums.
#include "capture/full_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace fmquill {
namespace {

// The writes of one tick.
struct Tick {
  std::vector<std::pair<int, int>> writes;
};

// Everything told, one line an event: "TICK what VOICE ...".
struct Recorder {
  std::vector<std::string> told;
  std::vector<std::int32_t> ends;

  void take(std::int32_t t, const KeyEvent& e) {
    static const char* const kDrumNames[] = {"bass drum", "snare", "tom", "cymbal", "hi-hat"};
    char line[128];
    switch (e.kind) {
      case KeyEvent::kRelease:
        std::snprintf(line, sizeof line, "%d release %d", t, e.channel());
        break;
      case KeyEvent::kPress:
      case KeyEvent::kHold:
        std::snprintf(line, sizeof line, "%d %s %d pitch %04X level %d%s%s", t,
                      e.kind == KeyEvent::kPress ? "press" : "hold", e.channel(), e.pitch, e.level,
                      e.released ? " after a release" : "", e.new_patch ? " new patch" : "");
        break;
      case KeyEvent::kDrumRelease:
        std::snprintf(line, sizeof line, "%d release %s", t, kDrumNames[e.drum()]);
        break;
      case KeyEvent::kDrumHit:
        std::snprintf(line, sizeof line, "%d hit %s sound %d level %d%s", t, kDrumNames[e.drum()],
                      e.sound, e.level, e.released ? " after a release" : "");
        break;
    }
    told.push_back(line);
    if (e.new_patch) patches.push_back(e.patch);
  }
  void end_tick(std::int32_t t) { ends.push_back(t); }

  std::vector<PatchRegs> patches;
};

// Samples each tick after its writes, as the tick loop does: only ticks
// that wrote something, or after which the sampler has something pending.
Recorder sampled(const std::vector<Tick>& ticks) {
  WatchingTap tap;
  Recorder recorder;
  FullCapture<Recorder> capture(recorder);
  std::int32_t t = 0;
  for (const Tick& tick : ticks) {
    for (auto [r, v] : tick.writes) tap.write(r, v);
    if (tap.touched_anything() || capture.has_pending()) {
      capture.sample(tap.regs(), tap.take_touched(), t);
    }
    ++t;
  }
  capture.finish(t);
  return recorder;
}

TEST(FullCapture, TellsWhatTheChipDidInItsOwnTerms) {
  // F-Number 343 (0x157) at Block 5 (B0 0x35 with the key down) is pitch
  // 0x1557; the carrier of channel 0 is slot 3 (40 at 0x43), the snare's
  // operator channel 7's carrier, slot 20 (20 at 0x34, 40 at 0x54).
  const struct {
    const char* name;
    std::vector<Tick> ticks;
    std::vector<std::string> told;
  } cases[] = {
      {"a press, a bend and a level under the key, a release",
       {{{{0x43, 0x08}, {0xA0, 0x57}, {0xB0, 0x35}}},
        {{{0xA0, 0x81}}},
        {{{0x43, 0x10}}},
        {{{0xB0, 0x15}}},
        {}},
       {"0 press 0 pitch 1557 level 8 new patch", "1 hold 0 pitch 1581 level 8",
        "2 hold 0 pitch 1581 level 16", "3 release 0"}},
      {"writes that change nothing tell nothing; a new patch is told at the next press",
       {{{{0xA0, 0x57}, {0xB0, 0x35}}},
        {{{0xA0, 0x57}, {0xB0, 0x35}}},
        {{{0x20, 0x01}}},
        {{{0xB0, 0x15}}},
        {{{0xB0, 0x35}}}},
       {"0 press 0 pitch 1557 level 0 new patch", "3 release 0",
        "4 press 0 pitch 1557 level 0 new patch", "5 release 0"}},
      {"pressed and released inside one tick, it ends at the next; a press then ends it too",
       {{{{0xA0, 0x57}, {0xB0, 0x35}, {0xB0, 0x15}}},
        {},
        {{{0xB0, 0x35}, {0xB0, 0x15}}},
        {{{0xB0, 0x35}}}},
       {"0 press 0 pitch 1557 level 0 new patch", "1 release 0", "2 press 0 pitch 1557 level 0",
        "3 press 0 pitch 1557 level 0 after a release", "4 release 0"}},
      {"up and down again inside one tick is a new press",
       {{{{0xA2, 0x57}, {0xB2, 0x35}}}, {{{0xB2, 0x15}, {0xB2, 0x35}}}},
       {"0 press 2 pitch 1557 level 0 new patch", "1 press 2 pitch 1557 level 0 after a release",
        "2 release 2"}},
      {"rhythm mode takes channel 7 from its note and keys the snare",
       {{{{0xA7, 0x57}, {0xB7, 0x35}}},
        {{{0xBD, 0x20}}},
        {{{0x54, 0x05}, {0xBD, 0x28}}},
        {{{0xBD, 0x20}}}},
       {"0 press 7 pitch 1557 level 0 new patch", "1 release 7", "2 hit snare sound 0 level 5",
        "3 release snare"}},
      {"a drum struck and released inside one tick, then struck again twice",
       {{{{0xBD, 0x30}, {0xBD, 0x20}}}, {{{0xBD, 0x30}}}, {{{0xBD, 0x20}, {0xBD, 0x30}}}, {}},
       {"0 hit bass drum sound 0 level 0", "1 hit bass drum sound 1 level 0 after a release",
        "2 hit bass drum sound 1 level 0 after a release", "4 release bass drum"}},
      {"a held drum retuned is a new sound of its own; a falling one is not",
       {{{{0x34, 0x20}, {0xBD, 0x28}}}, {{{0xA7, 0x81}}}, {{{0xBD, 0x2C}}}, {{{0xA8, 0x81}}}},
       {"0 hit snare sound 0 level 0", "1 hit snare sound 1 level 0 after a release",
        "2 hit tom sound 2 level 0", "4 release snare", "4 release tom"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Recorder r = sampled(c.ticks);
    EXPECT_EQ(r.told, c.told);
    // Each tick with events told its end once, after them.
    std::vector<std::int32_t> ticks;
    for (const std::string& line : c.told) {
      const std::int32_t t = std::stoi(line);
      if (ticks.empty() || ticks.back() != t) ticks.push_back(t);
    }
    EXPECT_EQ(r.ends, ticks);
  }
}

TEST(FullCapture, APatchIsToldAsTheChannelsRegistersHoldIt) {
  // Channel 4: modulator slot 9, carrier slot 12.
  const Recorder r = sampled({{{{0x29, 0x21},
                                {0x2C, 0x01},
                                {0x49, 0x1A},
                                {0x4C, 0x45},
                                {0x69, 0xF4},
                                {0x6C, 0xF2},
                                {0x89, 0x53},
                                {0x8C, 0x64},
                                {0xE9, 0x02},
                                {0xEC, 0x01},
                                {0xC4, 0x3B},
                                {0xBD, 0xC0},
                                {0xA4, 0x57},
                                {0xB4, 0x35}}}});
  ASSERT_EQ(r.patches.size(), 1u);
  // The carrier's Total Level is its level, not its patch; C0's upper
  // bits are not the chip's.
  const PatchRegs expected = {0x21, 0x01, 0x1A, 0x40, 0xF4, 0xF2,
                              0x53, 0x64, 0x02, 0x01, 0x0B, 0xC0};
  EXPECT_EQ(r.patches[0], expected);
  EXPECT_EQ(r.told.front(), "0 press 4 pitch 1557 level 5 new patch");
}

TEST(DrumCapture, KeepsRoomForEveryDrumAndNoMoreSoundsThanTheKitHasKeys) {
  // A held tom at 200 pitches: each a sound of its own while there is
  // room, room kept for the four drums not heard yet; past that, the tom's
  // sound nearest in pitch. Then the other four still get theirs.
  std::vector<Tick> ticks = {{{{0x32, 0x20}, {0xBD, 0x24}}}};  // the tom, held (EG type)
  for (int i = 1; i < 200; ++i) {
    ticks.push_back({{{0xA8, i}, {0xB8, 0x15}}});
  }
  ticks.push_back({{{0xBD, 0x20}}});
  ticks.push_back({{{0xBD, 0x3B}}});  // bass drum, snare, cymbal, hi-hat
  const Recorder r = sampled(ticks);
  int most = -1;
  int toms = 0;
  for (const std::string& line : r.told) {
    const std::size_t at = line.find(" sound ");
    if (at == std::string::npos) continue;
    most = std::max(most, std::stoi(line.substr(at + 7)));
    toms += line.find(" hit tom ") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(toms, 200) << "every retuning a hit";
  EXPECT_EQ(most, 127) << "128 sounds in all";
  EXPECT_NE(std::find(r.told.begin(), r.told.end(), "201 hit hi-hat sound 127 level 0"),
            r.told.end());
}

}  // namespace
}  // namespace fmquill
