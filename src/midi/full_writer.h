// The full Standard MIDI File: every key press with its velocity, pitch
// bends, Expression, a program per patch, and the drums.
#ifndef FMQUILL_MIDI_FULL_WRITER_H
#define FMQUILL_MIDI_FULL_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "midi/plan.h"
#include "midi/song.h"

namespace fmquill {

// The bytes of a full MIDI file: format 0, one track, the division,
// tempi, time signatures and MIDI ticks of plan's tempo map (on the
// song's beat, every event at the time its tick maps to, the meta events
// before the channel events of their tick). At tick 0 every channel with
// melodic notes gets the pitch bend range (RPN 0) of kBendRangeSemitones;
// then the events in their order, each program change at its patch's
// program of the plan, each drum note at its sound's key. With the plan's
// own_bank (the song's bank goes beside the file), every program change
// is preceded by a Bank Select (controller 0) of the patch's bank, and
// the drum sounds play at the keys of the bank's kit, which a program
// change to kKitProgram on the percussion channel selects first of all.
std::vector<std::uint8_t> build_full_midi_file(const FullSong& song, const Plan& plan);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_FULL_WRITER_H
