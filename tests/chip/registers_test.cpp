// The register map: what makes a channel's patch, and where each drum of
// rhythm mode is keyed and sounds, against the chip's data sheet.
#include "chip/registers.h"

#include <gtest/gtest.h>

namespace fmquill {
namespace {

TEST(PatchRegs, EveryRegisterOfTheChannelInItsByte) {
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

TEST(Drums, KeysAndOperatorsAsTheDataSheetHasThem) {
  // BD keys the bass drum with bit 4 down to the hi-hat with bit 0; the
  // bass drum sounds on channel 6's carrier (slot 16 + 3), the snare on
  // channel 7's carrier (slot 20), the tom on channel 8's modulator (18),
  // the cymbal on channel 8's carrier (21), the hi-hat on channel 7's
  // modulator (17).
  const struct {
    Drum drum;
    unsigned bit;
    int slot;
  } cases[] = {{kBassDrum, 0x10, 19},
               {kSnare, 0x08, 20},
               {kTom, 0x04, 18},
               {kCymbal, 0x02, 21},
               {kHiHat, 0x01, 17}};
  ASSERT_EQ(sizeof cases / sizeof cases[0], static_cast<std::size_t>(kDrums));
  for (std::size_t i = 0; i < kDrums; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.drum);
    EXPECT_EQ(kEveryDrum[i], c.drum) << "in the order of their keys";
    EXPECT_EQ(drum_bit(c.drum), c.bit);
    EXPECT_EQ(drum_slot(c.drum), c.slot);
    EXPECT_EQ(drum_keys(kRhythmMode | static_cast<int>(c.bit)), static_cast<int>(c.bit));
    EXPECT_EQ(drum_keys(static_cast<int>(c.bit)), 0) << "outside rhythm mode";
  }
  EXPECT_EQ(kRhythmChannels, 0x1C0u) << "channels 6, 7 and 8";
}

}  // namespace
}  // namespace fmquill
