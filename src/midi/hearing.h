// How much of a patch's envelope a song lets be heard, from how long it
// holds the patch's notes and how long the patch stays silent after
// them: what the timbres are compared on (midi/timbre_distance.h).
#ifndef FMQUILL_MIDI_HEARING_H
#define FMQUILL_MIDI_HEARING_H

#include <array>
#include <vector>

#include "midi/song.h"
#include "midi/timbre.h"

namespace fmquill {

// For each of kEnvelopeSeconds, the share of the time a patch's notes
// sound that is in notes still held then; for each of kReleaseSeconds,
// the share of its key-ups after which the patch stays silent that long,
// on every channel. A song of short notes never lets its patch's later levels tell,
// nor its release ring, and an instrument that differs only there sounds
// the same in it. kHeardWhole: every note held past the last time and
// ringing out.
struct Hearing {
  std::array<double, kEnvelopeTimes> held;
  std::array<double, kReleaseTimes> released;
};
constexpr Hearing kHeardWhole = {{1, 1, 1, 1, 1, 1}, {1, 1}};

// Each patch's Hearing in song, in patch order, from its notes' lengths
// and the silences after them until a note of the same patch next sounds
// on any channel (the song's end closing the last; a pluck, let go within
// 30 ms, rings on with the ones before it), over the track's first
// 65,536 events; a patch none of them plays is heard whole. Which chip
// channels the notes are on does not count: the same notes of the same
// patches on other channels are heard the same.
std::vector<Hearing> patch_hearings(const FullSong& song);

// When, as heard, a patch's keys go up: the first of kEnvelopeSeconds
// that less than half of its sounding time is held past, kKeyUpSeconds
// where more is held past them all. A release is heard from the level a
// note has when its key goes up: a patch that decays as it is held and
// rings on when let go is, in a song of short notes, a sound that rings
// on; measured from a key-up only after it has faded, it would seem to
// stop dead, as a program that is cut off at the key-up does.
double key_up_seconds(const Hearing& heard);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_HEARING_H
