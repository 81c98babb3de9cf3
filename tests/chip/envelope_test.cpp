// An operator's envelope from its rate nibbles, against times worked out
// by hand from the emulator's rate tables.
#include "chip/envelope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fmquill {
namespace {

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

}  // namespace
}  // namespace fmquill
