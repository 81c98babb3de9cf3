// The keys of the drum kit: where each sound of a rhythm-mode drum plays
// on the percussion channel.
#ifndef FMQUILL_MIDI_KIT_H
#define FMQUILL_MIDI_KIT_H

#include <cstdint>
#include <vector>

#include "midi/song.h"

namespace fmquill {

// The program that selects the song's own kit (bank 128 of its bank)
// on the percussion channel, sent at the start of a file that has the
// bank. Not 0: TiMidity++ plays a drumset that its configuration defines
// before one of a SoundFont named on its command line, and Debian's
// configurations of General MIDI sets (fluidr3_gm.cfg, timgm6mb.cfg)
// define drumsets 0-19, 24-30, 32-36, 40-42, 48-50 and 53. Nor a kit of
// GS, General MIDI 2 or XG synthesizers (below 64, user kits at 64 and
// 65, CM-64's at 127), so that FluidSynth and TiMidity++ without the
// song's bank, finding no such kit, play their standard one.
constexpr int kKitProgram = 96;

// The key of each of song's drum sounds, in drum_sounds order.
//
// A drum's sounds take its General MIDI notes (gm_drum_notes) in order
// of first hit, the last note again for any beyond them; toms by pitch,
// low to high, a few of them on the middle toms (one tom on 45, as
// General MIDI's low tom) and more than six spread over all six. That is
// all a General MIDI synthesizer can be told.
//
// With own_bank, the song's bank holds every sound at its key, so no two
// sounds share one: a sound whose General MIDI note an earlier sound took
// gets the next free key, first above the General MIDI kit (82-127),
// then below it (34 down to 0), then its unused notes.
std::vector<std::uint8_t> kit_keys(const FullSong& song, bool own_bank);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_KIT_H
