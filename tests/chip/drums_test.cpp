// What each drum of rhythm mode sounds with on AdPlug's emulator, by the
// chip's register numbers: a bit a drum reads changes its sound, any
// other leaves it equal; and the channel whose pitch names it.
#include "chip/drums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace fmquill {
namespace {

// The bits of each register a drum's sound reads (channel 6's operators
// are slots 16 and 19, channel 7's 17 and 20, channel 8's 18 and 21).
// A sounding operator's envelope is all of 20, 60 and 80 and the key
// scale level of 40 (its Total Level is the hit's velocity); a phase is
// the vibrato and, for the snare, the multiplier of 20 and the wave of E0;
// a pitch all of A0 and the Block and F-Number of B0, not its key.
struct DrumReads {
  Drum drum;
  const char* what;
  std::vector<int> bits;  // each register read, then the bits of it read
};
const DrumReads kReads[] = {
    {kBassDrum,
     "both operators of channel 6, its feedback (not the connection: always in series), its pitch",
     {0x30, 0xFF, 0x50, 0xFF, 0x70, 0xFF, 0x90, 0xFF, 0xF0, 0x03, 0x33, 0xFF, 0x53, 0xC0,
      0x73, 0xFF, 0x93, 0xFF, 0xF3, 0x03, 0xC6, 0x0E, 0xA6, 0xFF, 0xB6, 0x1F, 0xBD, 0xC0}},
    {kSnare,
     "channel 7's carrier's envelope over channel 7's modulator's phase and wave",
     {0x34, 0xFF, 0x54, 0xC0, 0x74, 0xFF, 0x94, 0xFF, 0x31, 0x4F, 0xF1, 0x03, 0xA7, 0xFF, 0xB7,
      0x1F, 0xBD, 0xC0}},
    {kTom,
     "channel 8's modulator at channel 8's pitch",
     {0x32, 0xFF, 0x52, 0xC0, 0x72, 0xFF, 0x92, 0xFF, 0xF2, 0x03, 0xA8, 0xFF, 0xB8, 0x1F, 0xBD,
      0xC0}},
    {kCymbal,
     "channel 8's carrier over channel 7's carrier's phase",
     {0x35, 0xFF, 0x55, 0xC0, 0x75, 0xFF, 0x95, 0xFF, 0xF5, 0x03, 0x34, 0x40,
      0xF4, 0x03, 0xA7, 0xFF, 0xB7, 0x1F, 0xA8, 0xFF, 0xB8, 0x1F, 0xBD, 0xC0}},
    {kHiHat,
     "channel 7's modulator's envelope over the cymbal's mix of phases",
     {0x31, 0xFF, 0x51, 0xC0, 0x71, 0xFF, 0x91, 0xFF, 0x34, 0x40, 0xF4, 0x03, 0x35,
      0x40, 0xF5, 0x03, 0xA7, 0xFF, 0xB7, 0x1F, 0xA8, 0xFF, 0xB8, 0x1F, 0xBD, 0xC0}},
};

TEST(DrumSound, EachDrumReadsItsOwnBitsAndNoOthers) {
  // Every bit of a random register file flipped alone, for each drum.
  std::mt19937 rng(20270102);
  std::uint8_t regs[256];
  for (std::uint8_t& r : regs) r = static_cast<std::uint8_t>(rng());
  for (const DrumReads& d : kReads) {
    SCOPED_TRACE(d.what);
    std::map<int, int> read;
    for (std::size_t i = 0; i + 1 < d.bits.size(); i += 2) read[d.bits[i]] = d.bits[i + 1];
    const DrumSoundRegs before = drum_sound_regs(regs, d.drum);
    for (int r = 0; r < 256; ++r) {
      const int bits = read.count(r) != 0 ? read.at(r) : 0;
      for (int bit = 0; bit < 8; ++bit) {
        regs[r] ^= static_cast<std::uint8_t>(1 << bit);
        const bool changed = drum_sound_regs(regs, d.drum) != before;
        regs[r] ^= static_cast<std::uint8_t>(1 << bit);
        EXPECT_EQ(changed, (bits >> bit & 1) != 0)
            << "register " << std::hex << r << ", bit " << bit;
      }
    }
  }
}

TEST(DrumSound, ThePitchOfTheChannelItsPhaseRunsAt) {
  // Channels 6, 7 and 8 at F-Number 580 in Blocks 4, 5 and 3, keys down:
  // 440, 880 and 220 Hz on the data sheet's scale.
  std::uint8_t regs[256] = {};
  const int blocks[3] = {4, 5, 3};
  for (int c = 6; c <= 8; ++c) {
    regs[0xA0 + c] = 580 & 0xFF;
    regs[0xB0 + c] = static_cast<std::uint8_t>(0x20 | blocks[c - 6] << 2 | 580 >> 8);
  }
  const auto hz = [](int block) { return 580 * 49716.0 / (1 << 20) * (1 << block); };
  const struct {
    Drum drum;
    double hz;
  } cases[] = {
      {kBassDrum, hz(4)}, {kSnare, hz(5)}, {kTom, hz(3)}, {kCymbal, hz(3)}, {kHiHat, hz(5)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drum);
    EXPECT_NEAR(drum_pitch_hz(regs, c.drum), c.hz, 1e-9);
  }
  EXPECT_NEAR(hz(4), 440.0, 0.1);
}

}  // namespace
}  // namespace fmquill
