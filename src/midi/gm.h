// The General MIDI policy: which program a group of notes gets, where the
// drums play, the controllers used, and how the chip's levels and pitch
// movements become velocity, Expression and bend.
#ifndef FMQUILL_MIDI_GM_H
#define FMQUILL_MIDI_GM_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "chip/registers.h"

namespace fmquill {

constexpr int kNoteValues = 128;
using NoteHistogram = std::array<std::uint32_t, kNoteValues>;

// The median of count notes counted by value in histogram: for an even
// count the upper of the two middle values; 127 when there are none.
int median_note(const NoteHistogram& histogram, std::uint32_t count);

// The General MIDI program (the 0-based data byte) for a group of notes
// with this median note number: 32 (acoustic bass) up to 36, 35
// (fretless bass) up to 48, 31 (guitar harmonics) above.
std::uint8_t program_for_median(int median);

// General MIDI's percussion channel, where the rhythm-mode drums play.
constexpr int kDrumChannel = 9;

// General MIDI's percussion notes for each drum, first choice first:
// bass drums 36 and 35; snares 38 and 40; the six toms from low to high
// (41 to 50, the low tom 45 among them); crash cymbals 49 and 57, then
// the other cymbals; closed, pedal and open hi-hat. The kit (midi/kit.h)
// hands them to a drum's sounds.
struct DrumNotes {
  const std::uint8_t* notes;
  int count;
};
DrumNotes gm_drum_notes(Drum d);

// Controllers.
constexpr std::uint8_t kControlBankSelect = 0;
constexpr std::uint8_t kControlDataEntry = 6;
constexpr std::uint8_t kControlExpression = 11;
constexpr std::uint8_t kControlDataEntryFine = 38;
constexpr std::uint8_t kControlRpnFine = 100;
constexpr std::uint8_t kControlRpn = 101;
constexpr std::uint8_t kExpressionFull = 127;
constexpr std::uint8_t kNullRpn = 127;

// Pitch bend range in semitones, set on every melodic channel at tick 0
// (RPN 0); a pitch that moves further than this starts a new note.
constexpr int kBendRangeSemitones = 2;
constexpr double kBendRangeCents = kBendRangeSemitones * 100.0;
constexpr int kBendCentre = 8192;
constexpr int kBendMax = 16383;

// The chip attenuates kDbPerTotalLevel per step of Total Level. MIDI's
// velocity and Expression attenuate by 40 log10(127 / v) dB (General
// MIDI's curve, and SoundFont's default modulators). kLevelCurve holds
// the MIDI value whose attenuation is nearest to that of each number of
// Total Level steps, at least 1, worked out when the program starts.
constexpr int kLevelSteps = kTotalLevelBits + 1;
extern const std::array<std::uint8_t, kLevelSteps> kLevelCurve;

// The velocity whose attenuation is nearest to Total Level tl's (0-63).
// Levels come from a six-bit register field, and differences of two such
// never below the start level: 0-63, so the clamp only guards the table.
// Inline, as the translation asks at every note.
inline std::uint8_t velocity_for_level(int tl) {
  return kLevelCurve[static_cast<std::size_t>(tl < 0             ? 0
                                              : tl < kLevelSteps ? tl
                                                                 : kLevelSteps - 1)];
}

// The Expression that attenuates by steps Total Level steps (0-63).
inline std::uint8_t expression_for_steps(int steps) { return velocity_for_level(steps); }

// Bend value (0-16383) for a movement of cents; kBendCentre is none.
// Movements past the bend range are clamped to its ends.
int bend_for_cents(double cents);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_GM_H
