// An operator's envelope in seconds and decibels, from its rate nibbles,
// as the emulated chip times it.
#ifndef FMQUILL_CHIP_ENVELOPE_H
#define FMQUILL_CHIP_ENVELOPE_H

#include "chip/registers.h"

namespace fmquill {

// The emulator's timing at rate index 4 (rate 1, no key scaling): an
// attack from silence to full level, and a fall of 96 dB. Each index
// after that is faster: every step of four doubles the speed, and the
// three steps between add a quarter each.
constexpr double kAttackSecondsAtIndex4 = 2.82624;
constexpr double kFallSecondsAtIndex4 = 39.28064;
constexpr double kEnvelopeRangeDb = 96.0;
// Sustain level nibbles are 3 dB apart; 15 means the floor, 93 dB.
constexpr double kSustainStepDb = 3.0;
constexpr double kSustainFloorDb = 93.0;

struct Envelope {
  double attack;      // seconds from silence to full level; 0 for rate 15
  double decay;       // seconds per 96 dB, down to the sustain level
  double release;     // seconds per 96 dB after the key goes up
  double sustain_db;  // the sustain level below full
  bool sustained;     // EG type: holds the sustain level while the key is down
};

// Seconds that a stage of at_index4 seconds takes at rate (1-15) and key
// scale (0-15): the index is 4 * rate + key scale, at most 60, where the
// quarter steps stop. Rate 0 never moves: infinite.
double rate_seconds(int rate, int key_scale, double at_index4);

// One operator's envelope from its registers 20, 60 and 80 at the pitch
// of b0: with KSR the key code scales every rate, without it a quarter
// of it.
Envelope envelope(int reg20, int reg60, int reg80, int b0);

// The same for a patch's operator (kModulator or kCarrier).
Envelope envelope(const PatchRegs& p, int op, int b0);

// Seconds to fall db at a rate of seconds per 96 dB (none for 0 dB, even
// at rate 0, which never falls).
double fall_seconds(double per_96db, double db);

// Seconds from the key going down until the envelope reaches its sustain
// level.
double sustain_seconds(const Envelope& e);

// Seconds until a modulator stops changing the timbre: at its sustain
// level, or, if it keeps falling from there, 30 dB further down, where it
// barely colours the carrier any more.
double modulator_settle_seconds(const Envelope& e);

// Where the envelope is heading t seconds after the key went down:
// seconds per 96 dB of its fall from there (infinite while it holds).
double falling_at(const Envelope& e, double t);

}  // namespace fmquill

#endif  // FMQUILL_CHIP_ENVELOPE_H
