// The full Standard MIDI File: every key press with its velocity, pitch
// bends, Expression, a program per patch, and the drums, a track per
// instrument.
#ifndef FMQUILL_MIDI_FULL_WRITER_H
#define FMQUILL_MIDI_FULL_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "midi/plan.h"
#include "midi/song.h"

namespace fmquill {

// What the conductor track says of where the file comes from: the
// song's name (its file's, without the suffix; an archive entry's file
// name) and the file it was converted from. Either may be empty.
struct SongTitle {
  std::string name;
  std::string source;
};

// The bytes of a full MIDI file: format 1 on the division of plan's
// tempo map, every event at the MIDI tick its player tick maps to.
//
// The conductor track first: the song's name as its track name, a text
// naming the source and fmquill's version, the key signature of the plan,
// the tempi and time signatures. Then a track per track of the plan's
// layout, named by it, on its MIDI channel: at tick 0 a melodic track sets
// the pitch bend range (RPN 0) of kBendRangeSemitones, and before its
// first note its program (the patch's of the plan; with the plan's
// own_bank after a Bank Select of its bank); the drums' track, where the
// file has the song's bank, selects its kit (kKitProgram) at tick 0 and
// plays each sound at the kit's key. The events of a chip channel keep
// their order; a track whose MIDI channel another track used before it
// gets the bend and Expression its chip channel has before each note where
// they differ. Every track ends at the song's last tick.
std::vector<std::uint8_t> build_full_midi_file(const FullSong& song, const Plan& plan,
                                               const SongTitle& title = {});

}  // namespace fmquill

#endif  // FMQUILL_MIDI_FULL_WRITER_H
