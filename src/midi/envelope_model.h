// The envelope part of a Timbre (midi/timbre.h): a patch's from the
// chip's rate tables (chip/envelope.h), as the emulator moves its
// operators' levels, and a program's measured on its samples, the two
// read alike at the same times.
#ifndef FMQUILL_MIDI_ENVELOPE_MODEL_H
#define FMQUILL_MIDI_ENVELOPE_MODEL_H

#include <cstddef>

#include "chip/envelope.h"
#include "chip/registers.h"
#include "midi/timbre.h"

namespace fmquill {

// An operator's level in decibels (0 at full, down to -96) t seconds
// after its key went down, as the emulator moves it: the attack curves up
// as (1 - t/attack)^8 of the whole range, the decay and the release fall
// evenly in decibels.
double operator_level(const Envelope& e, double t);

// What is heard of a patch: the carrier, and with both operators sounding
// (connection 1) the modulator too, at its own Total Level.
struct AudibleEnvelope {
  Envelope mod, car;
  bool both;
  double mod_gain;  // the modulator's power beside the carrier's

  // The level heard of the operators at these levels.
  double level(double mod_db, double car_db) const;
  // t seconds after the key went down.
  double at(double t) const;
  // t seconds after the key went up at up.
  double released(double up, double t) const;
};

// Patch p's, keyed with Block and F-Number high bits b0.
AudibleEnvelope audible_envelope(const PatchRegs& p, int b0);

// The envelope of t from the chip's rate tables, the key going up at
// key_up.
void table_envelope(const AudibleEnvelope& heard, double key_up, Timbre& t);

// The envelope of t measured on audio at 44.1 kHz from a key press at
// pcm[0], the key going up at kKeyUpSeconds; count samples, which reach
// at least kKeyUpSeconds + the last of kReleaseSeconds.
void measure_envelope(const float* pcm, std::size_t count, Timbre& t);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_ENVELOPE_MODEL_H
