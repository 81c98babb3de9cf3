// The register taps: what each copies of the writes it passes on to the
// emulated chip, and what it tells its sampler after a tick.
#include "chip/opl_tap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace fmquill {
namespace {

TEST(OplTap, CopiesTheFrequencyRegistersOnly) {
  OPLTap tap;
  EXPECT_EQ(tap.take_changed(), 0x1FFu) << "a new tap has every channel to look at";
  for (int c = 0; c < 9; ++c) {
    tap.write(0xA0 + c, 0x10 + c);
    tap.write(0xB0 + c, 0x20 + c);
  }
  EXPECT_EQ(tap.take_changed(), 0x1FFu);
  EXPECT_EQ(tap.take_changed(), 0u);
  // Beyond the nine channels, the rhythm register and other registers.
  for (int reg : {0xA9, 0xAF, 0xB9, 0xBD, 0xBF, 0x20, 0x40, 0xC0, 0xE0}) tap.write(reg, 0xFF);
  EXPECT_EQ(tap.take_changed(), 0u);
  for (int c = 0; c < 9; ++c) {
    EXPECT_EQ(tap.a0(c), 0x10 + c);
    EXPECT_EQ(tap.b0(c), 0x20 + c);
  }
  // Only the low eight bits of register and value count.
  tap.write(0x1A3, 0x1FF);
  tap.write(0x7B4, -1);
  EXPECT_EQ(tap.a0(3), 0xFF);
  EXPECT_EQ(tap.b0(4), 0xFF);
  EXPECT_EQ(tap.take_changed(), (1u << 3) | (1u << 4));
  // The same value again is no change; init() keeps the copies.
  tap.write(0xA3, 0xFF);
  tap.init();
  EXPECT_EQ(tap.take_changed(), 0u);
  EXPECT_EQ(tap.a0(3), 0xFF);
}

// Renders a few samples after the writes, to see whether they reached
// the emulated chip.
bool sounds(const std::vector<std::pair<int, int>>& writes) {
  OPLTap tap;
  tap.init();
  for (auto [reg, val] : writes) tap.write(reg, val);
  std::vector<short> buf(2048);
  tap.update(buf.data(), static_cast<int>(buf.size()));
  return std::any_of(buf.begin(), buf.end(), [](short s) { return s != 0; });
}

TEST(OplTap, PassesEveryWriteOnToTheChip) {
  // A plain tone on channel 0 and the bass drum of rhythm mode (channel 6
  // operators, keyed through 0xBD, which the copies ignore).
  const std::vector<std::pair<int, int>> voice = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10},
                                                  {0x43, 0x00}, {0x60, 0xF0}, {0x63, 0xF0},
                                                  {0x80, 0x77}, {0x83, 0x77}, {0xA0, 0x98}};
  std::vector<std::pair<int, int>> tone = voice;
  tone.emplace_back(0xB0, 0x31);
  EXPECT_FALSE(sounds(voice));
  EXPECT_TRUE(sounds(tone));

  std::vector<std::pair<int, int>> drum = {{0x30, 0x01}, {0x33, 0x01}, {0x50, 0x10}, {0x53, 0x00},
                                           {0x70, 0xF0}, {0x73, 0xF0}, {0x90, 0x77}, {0x93, 0x77},
                                           {0xA6, 0x98}, {0xB6, 0x11}};
  EXPECT_FALSE(sounds(drum));
  drum.emplace_back(0xBD, 0x30);
  EXPECT_TRUE(sounds(drum));
}

TEST(WatchingTap, TellsWhatEachTickWrote) {
  // Channel bits 0-8, the rhythm register as bit 9; drums as BD's bits
  // (bass drum 0x10 down to hi-hat 0x01).
  const unsigned kRhythm = 1u << 9, kAll = 0x1FF, kSixToEight = 0x1C0;
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> before, writes;
    WatchingTap::Touched touched;  // channels, pressed, released, drums pressed/released, patches
  } cases[] = {
      {"a pitch", {}, {{0xA3, 0x57}}, {1u << 3, 0, 0, 0, 0, 0}},
      {"a key goes down", {}, {{0xB2, 0x35}}, {1u << 2, 1u << 2, 0, 0, 0, 0}},
      {"down and up again in one tick",
       {},
       {{0xB2, 0x35}, {0xB2, 0x15}},
       {1u << 2, 1u << 2, 1u << 2, 0, 0, 0}},
      {"a key-up written to a key already up", {}, {{0xB2, 0x15}}, {1u << 2, 0, 0, 0, 0, 0}},
      {"up, then down at a new pitch",
       {{0xB7, 0x35}},
       {{0xB7, 0x15}, {0xA7, 0x81}, {0xB7, 0x35}},
       {1u << 7, 1u << 7, 1u << 7, 0, 0, 0}},
      {"channel 4's modulator (slot 9) and carrier (slot 12)",
       {},
       {{0x29, 0x01}, {0x4C, 0x3F}},
       {1u << 4, 0, 0, 0, 0, 1u << 4}},
      {"feedback and connection", {}, {{0xC5, 0x0E}}, {1u << 5, 0, 0, 0, 0, 1u << 5}},
      {"the bass drum struck in rhythm mode",
       {},
       {{0xBD, 0x30}},
       {kRhythm | kSixToEight, 0, 0, 0x10, 0, kAll}},
      {"snare up, hi-hat down",
       {{0xBD, 0x28}},
       {{0xBD, 0x21}},
       {kRhythm | kSixToEight, 0, 0, 0x01, 0x08, kAll}},
      {"drum keys outside rhythm mode key nothing",
       {},
       {{0xBD, 0x1F}},
       {kRhythm | kSixToEight, 0, 0, 0, 0, kAll}},
      {"rhythm mode ends: every drum down goes up",
       {{0xBD, 0x3F}},
       {{0xBD, 0x1F}},
       {kRhythm | kSixToEight, 0, 0, 0, 0x1F, kAll}},
      {"nothing", {}, {}, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WatchingTap tap;
    for (auto [r, v] : c.before) tap.write(r, v);
    tap.take_touched();
    for (auto [r, v] : c.writes) tap.write(r, v);
    EXPECT_EQ(tap.touched_anything(), c.touched.channels != 0);
    const WatchingTap::Touched t = tap.take_touched();
    EXPECT_EQ(t.channels, c.touched.channels);
    EXPECT_EQ(t.pressed, c.touched.pressed);
    EXPECT_EQ(t.released, c.touched.released);
    EXPECT_EQ(t.drums_pressed, c.touched.drums_pressed);
    EXPECT_EQ(t.drums_released, c.touched.drums_released);
    EXPECT_EQ(t.patches, c.touched.patches);
    if (!c.writes.empty()) {
      EXPECT_EQ(tap.regs()[c.writes.back().first], c.writes.back().second) << "the last value";
    }
    EXPECT_FALSE(tap.touched_anything()) << "taken";
  }
}

}  // namespace
}  // namespace fmquill
