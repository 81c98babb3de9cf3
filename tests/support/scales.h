// The scales the tests hold sounds and files to, written out by the
// standards rather than taken from the converter: MIDI note numbers
// against Hz (A4, note 69, at 440 Hz) and MIDI levels against decibels.
#ifndef FMQUILL_TESTS_SCALES_H
#define FMQUILL_TESTS_SCALES_H

#include <cmath>

namespace fmquill::testing {

// The MIDI note, fractional, of a frequency in Hz.
inline double note_of_hz(double hz) { return 69 + 12 * std::log2(hz / 440.0); }

// The frequency in Hz of MIDI note n.
inline double hz_of_note(double n) { return 440.0 * std::pow(2.0, (n - 69) / 12.0); }

// The attenuation in dB of a MIDI velocity or Expression value (1-127),
// on General MIDI's curve.
inline double midi_db(int v) { return 40.0 * std::log10(127.0 / v); }

}  // namespace fmquill::testing

#endif  // FMQUILL_TESTS_SCALES_H
