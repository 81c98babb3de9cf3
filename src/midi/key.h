// The song's key, as a key signature says it: the major or minor scale
// that covers most of the time its melodic notes sound.
#ifndef FMQUILL_MIDI_KEY_H
#define FMQUILL_MIDI_KEY_H

#include <cstdint>

#include "midi/song.h"

namespace fmquill {

struct KeySignature {
  bool found = false;  // the song has melodic notes
  int sharps = 0;      // -6 (six flats) to 5 sharps
  bool minor = false;
};

// Each pitch class weighs the player ticks its notes sound (a note of
// one tick, one). The key is the major scale holding the most of that
// time, the one of fewer accidentals among equals; minor where its
// relative minor's tonic sounds longer than its own.
KeySignature key_signature(const FullSong& song);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_KEY_H
