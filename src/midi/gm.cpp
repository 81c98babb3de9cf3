/*
 * Turns note statistics, drum kinds, attenuation and pitch offsets into MIDI data values. A
 * channel's notes are counted into a histogram, median_note reduces that to one note, and
 * program_for_median picks a program from it. The drum tables have static storage, so the pointers
 * inside a returned DrumNotes stay valid. The level curve is filled once at startup and then only
 * read.
 */
#include "midi/gm.h"

#include <algorithm>
#include <cmath>

namespace fmquill {

namespace {

// General MIDI programs (0-based data bytes) by the median note.
constexpr int kBassMaxNote = 36;
constexpr int kMidMaxNote = 48;
constexpr std::uint8_t kBassProgram = 32;
constexpr std::uint8_t kMidProgram = 35;
constexpr std::uint8_t kHighProgram = 31;

constexpr int kMidiLevels = 127;

constexpr std::uint8_t kBassDrums[] = {36, 35};
constexpr std::uint8_t kSnares[] = {38, 40};
constexpr std::uint8_t kToms[] = {41, 43, 45, 47, 48, 50};
constexpr std::uint8_t kCymbals[] = {49, 57, 51, 52, 55, 59, 53};
constexpr std::uint8_t kHiHats[] = {42, 44, 46};

template <std::size_t N>
constexpr DrumNotes notes_of(const std::uint8_t (&n)[N]) {
  return DrumNotes{n, static_cast<int>(N)};
}

// The level of attenuation db as a MIDI value: 127 * 10^(-db / 40).
int midi_level(double db) {
  return static_cast<int>(std::lround(kMidiLevels * std::pow(10.0, -db / 40.0)));
}

std::array<std::uint8_t, kLevelSteps> level_curve() {
  std::array<std::uint8_t, kLevelSteps> curve{};
  for (int steps = 0; steps < kLevelSteps; ++steps) {
    // The floor of 1 keeps a very quiet note sounding, since a note-on with velocity 0 means
    // note-off.
    curve[static_cast<std::size_t>(steps)] =
        static_cast<std::uint8_t>(std::max(1, midi_level(steps * kDbPerTotalLevel)));
  }
  return curve;
}

}  // namespace

const std::array<std::uint8_t, kLevelSteps> kLevelCurve = level_curve();

int median_note(const NoteHistogram& histogram, std::uint32_t count) {
  const std::uint32_t middle = count / 2;
  std::uint32_t below = 0;
  int median = 0;
  // Stops at the first value whose running total passes count / 2. Notes 40, 40, 50, 60 give
  // middle 2; the total through 40 is only 2, so the walk goes on to 50. count must equal the
  // histogram's sum.
  while (median < kNoteValues - 1 && below + histogram[median] <= middle) {
    below += histogram[median++];
  }
  return median;
}

std::uint8_t program_for_median(int median) {
  if (median <= kBassMaxNote) return kBassProgram;
  if (median <= kMidMaxNote) return kMidProgram;
  return kHighProgram;
}

DrumNotes gm_drum_notes(Drum d) {
  switch (d) {
    case kBassDrum:
      return notes_of(kBassDrums);
    case kSnare:
      return notes_of(kSnares);
    case kTom:
      return notes_of(kToms);
    case kCymbal:
      return notes_of(kCymbals);
    case kHiHat:
      break;
  }
  return notes_of(kHiHats);
}

int bend_for_cents(double cents) {
  // 50 cents add 2048, giving 10240; the full 200 cents reach 16384, one past the largest value,
  // so the clamp is needed even within range.
  const long v = kBendCentre + std::lround(cents * kBendCentre / kBendRangeCents);
  return static_cast<int>(std::clamp(v, 0L, static_cast<long>(kBendMax)));
}

}  // namespace fmquill
