// The tracks of the full file: what each patch plays on each of the
// chip's channels, and the drums, each on a MIDI channel of its own while
// it sounds. A sequencer shows a track per instrument under its name and
// with one program for its whole length, which a track per chip channel,
// switching patches under it, could not give.
#ifndef FMQUILL_MIDI_TRACKS_H
#define FMQUILL_MIDI_TRACKS_H

#include <cstdint>
#include <string>
#include <vector>

#include "midi/presets.h"
#include "midi/song.h"

namespace fmquill {

// One track: a patch as one chip channel plays it, or the drums.
struct Track {
  int patch = -1;            // in FullSong::patches; -1 for the drums
  int voice = kDrumChannel;  // the chip channel it plays on; kDrumChannel for the drums
  std::uint8_t channel = 0;  // the MIDI channel it is written on
  std::int32_t first = 0;    // player tick of its first event
  std::int32_t last = 0;     // and of its last
  std::uint32_t events = 0;  // how many of FullSong::events it has
  // "Choir Aahs (patch 3)", and ", FM channel 1" in the brackets where
  // the patch plays on several chip channels or the MIDI channel is not
  // the chip channel's number.
  std::string name;
};

// What a track's name adds to say its chip channel, before the channel's
// number and the closing bracket; the way back reads it.
constexpr char kFmChannelInName[] = ", FM channel ";

// The chip channel (0-8) a track's name says, ending in ", FM channel
// N)"; -1 where it says none.
int fm_channel_of_track_name(const std::string& name);

struct TrackLayout {
  // The melodic tracks by patch, then chip channel; the drums' last.
  std::vector<Track> tracks;
  // The track of each of FullSong::events, by index. A program event
  // belongs to the track whose notes it precedes; the writer gives every
  // track its program itself.
  std::vector<std::uint32_t> of_event;
};

// The tracks of song, named by the programs of presets (per patch).
//
// Taken in order of their first events, a track gets a MIDI channel no
// track has had yet: its chip channel's number, else the first of 10-15,
// then of 0-8 (9 is the percussion channel), for sequencers that make an
// instrument of each MIDI channel (LMMS) show every track apart. Once
// all fifteen are taken, a channel is reused that is free (every track on
// it ended before the track begins, so two tracks never meet at one tick
// on one channel), one the same patch played on first, in the same
// order. Past fifteen melodic tracks at once, a track shares the channel
// that frees soonest; the writer then restores its program, bend and
// Expression before each of its notes where the other track changed
// them.
TrackLayout track_layout(const FullSong& song, const std::vector<PatchPreset>& presets);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_TRACKS_H
