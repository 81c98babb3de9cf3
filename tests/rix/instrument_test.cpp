// Instrument records written into composed songs and played by the real
// player: the chip's registers of the channel, or of the drum, are the
// patch asked for.
#include "rix/instrument.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "capture/full_capture.h"
#include "rix/song_writer.h"

namespace fmquill {
namespace {

// The register file after the song's last tick.
class LastRegisters final : public FullSampler {
 public:
  // Each call overwrites the copy of the one before, so what is left when play ends is the last
  // state sampled.
  void sample(const std::uint8_t* regs, const WatchingTap::Touched&, std::int32_t) override {
    std::copy(regs, regs + 256, file.begin());
  }
  void finish(std::int32_t) override {}
  std::array<std::uint8_t, 256> file{};
};

// Writes the song, plays it and returns the final registers. The checks are EXPECT and not ASSERT
// because a fatal assertion cannot be used in a function that returns a value; after a failure the
// file may simply be all zeros.
std::array<std::uint8_t, 256> played(const RixSongData& song) {
  const RixWritten w = write_rix_song(song);
  EXPECT_EQ(w.fault, RixFault::kNone);
  LastRegisters last;
  std::uint32_t ticks = 0;
  EXPECT_EQ(play_full_song(song_bytes(w.bytes), last, ticks), kConverted);
  return last.file;
}

// A patch of any bits the chip reads, depth aside (no record holds it).
PatchRegs random_patch(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  PatchRegs p{};
  for (auto& b : p) b = static_cast<std::uint8_t>(byte(rng));
  // The result is compared for equality with what is read back, so bits that do not come back must
  // be cleared first. The carrier's level is among them, since the volume sets it: 0xD7 keeps only
  // 0xC0.
  p[patch_byte::kCarKsl] &= kKslBits;
  p[patch_byte::kWave] &= kWaveBits;
  p[patch_byte::kWave + 1] &= kWaveBits;
  p[patch_byte::kFeedbackConnection] &= kFeedbackConnectionBits;
  p[patch_byte::kDepth] = 0;
  return p;
}

TEST(InstrumentRecord, TheChipGetsThePatchOnEveryChannelAtEveryVolume) {
  std::vector<PatchRegs> patches = {
      PatchRegs{},  // all clear: FM, no feedback, sine
      PatchRegs{0xFF, 0xFF, 0xFF, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 3, 0x0F, 0},  // every bit
      PatchRegs{0x21, 0x01, 0x8F, 0x40, 0xF2, 0xF1, 0x34, 0x57, 1, 2, 0x0B, 0},
      PatchRegs{0xA7, 0x50, 0x05, 0x80, 0x1F, 0xE0, 0x0F, 0xF0, 2, 0, 0x07, 0},
  };
  std::mt19937 rng(34);
  // With the four above this makes 28 patches, one round of the loop for each.
  for (int i = 0; i < 24; ++i) patches.push_back(random_patch(rng));
  const int volumes[] = {0x7F, 0, 1, 64, 100};
  for (std::size_t n = 0; n < patches.size(); ++n) {
    SCOPED_TRACE(n);
    RixSongData song;
    for (int c = 0; c < kChannels; ++c) {
      // Each round moves the patches on by one channel, so over the 28 rounds every patch is
      // played once on each channel: in round 25, channel 5 has patch 30 % 28 = 2. A patch's nine
      // rounds follow one another, which takes it through all five volumes.
      song.instruments.push_back(instrument_record(patches[(n + c) % patches.size()]));
    }
    const int volume = volumes[n % 5];
    for (int c = 0; c < kChannels; ++c) {
      song.events.push_back(rix_instrument(c, c));
      song.events.push_back(rix_volume(c, volume));
      song.events.push_back(rix_note_on(c, 72));
    }
    song.events.push_back(rix_delay(rix_units_of_ticks(2)));
    const auto regs = played(song);
    for (int c = 0; c < kChannels; ++c) {
      SCOPED_TRACE(c);
      EXPECT_EQ(patch_of_channel(regs.data(), c), patches[(n + c) % patches.size()]);
      // The carrier's level is checked apart from the patch: the record's own is 0, full level,
      // and the volume alone scales it.
      EXPECT_EQ(total_level(regs[kRegLevel + carrier_slot(c)]), rix_scaled_level(0, volume));
    }
  }
}

TEST(InstrumentRecord, NoRecordCarriesTheDepthOfTremoloAndVibrato) {
  PatchRegs deep{};
  deep[patch_byte::kDepth] = kDepthBits;
  RixSongData song;
  song.instruments.push_back(instrument_record(deep));
  song.events = {rix_instrument(0, 0), rix_note_on(0, 60), rix_delay(kUnitsPerTick)};
  EXPECT_EQ(played(song)[kRegBD] & kDepthBits, 0);
}

TEST(InstrumentRecord, EveryLevelHasAVolume) {
  for (int level = 0; level <= kSilentLevel; ++level) {
    SCOPED_TRACE(level);
    // There are 128 volumes for 64 levels, so several volumes share a level. The one returned must
    // give the level exactly and be the lowest of its run, so one less must give another level;
    // volume 0 has nothing below it to try.
    const int v = rix_volume_for_level(level);
    EXPECT_EQ(rix_scaled_level(0, v), level);
    if (v > 0) {
      EXPECT_NE(rix_scaled_level(0, v - 1), level);
    }
  }
}

TEST(DrumRecord, EachDrumsOperatorGetsItsRecord) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    RixSongData song;
    song.rhythm = true;
    const PatchRegs bass = random_patch(rng);
    // Records are pushed in the order of the drums' numbers, bass drum 0 to hi-hat 4, which is
    // what lets each drum d select record d below.
    song.instruments.push_back(instrument_record(bass));
    OperatorRegs ops[kDrums];
    int c0[kDrums] = {};
    for (Drum d : {kSnare, kTom, kCymbal, kHiHat}) {
      ops[d] =
          OperatorRegs{static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                       static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                       static_cast<std::uint8_t>(byte(rng) & kWaveBits)};
      // Drawn for all four drums though only the tom's and the hi-hat's are expected in the
      // registers: each shares a channel with another drum, and a value taken from that one would
      // most likely differ.
      c0[d] = byte(rng) & kFeedbackConnectionBits;
      song.instruments.push_back(drum_record(ops[d], c0[d]));
    }
    for (Drum d : kEveryDrum) song.events.push_back(rix_drum_instrument(d, d));
    // All five are struck in the same tick, so setting up one drum must not disturb the registers
    // of another.
    for (Drum d : kEveryDrum) song.events.push_back(rix_drum_hit(d, 60));
    song.events.push_back(rix_delay(kUnitsPerTick));
    const auto regs = played(song);
    // The bass drum is the one drum with both operators of its channel, so it is compared as a
    // whole patch.
    EXPECT_EQ(patch_of_channel(regs.data(), kBassDrumChannel), bass);
    for (Drum d : {kSnare, kTom, kCymbal, kHiHat}) {
      SCOPED_TRACE(d);
      EXPECT_EQ(operator_in(regs.data(), drum_slot(d)), ops[d]);
    }
    // The tom's and the hi-hat's records are their channels' modulators.
    EXPECT_EQ(regs[kRegC0 + kTomCymbalChannel], c0[kTom]);
    EXPECT_EQ(regs[kRegC0 + kHiHatSnareChannel], c0[kHiHat]);
  }
}

}  // namespace
}  // namespace fmquill
