// The decisions that the full MIDI file, the song's bank and the page's
// piano roll must agree on, made once per conversion: each patch's bank
// and program, the kit's program and each drum sound's key, how ticks
// become MIDI time, and the tracks the events are written in.
// Each comes from one function of its own (midi/presets.h, midi/kit.h,
// midi/tempo.h); nothing downstream works them out again.
#ifndef FMQUILL_MIDI_PLAN_H
#define FMQUILL_MIDI_PLAN_H

#include <cstdint>
#include <vector>

#include "chip/voice.h"
#include "midi/key.h"
#include "midi/presets.h"
#include "midi/song.h"
#include "midi/tempo.h"
#include "midi/tracks.h"

namespace fmquill {

struct Plan {
  // The song's bank goes beside the file: every program change selects
  // its bank, and every drum sound has a key of its own.
  bool own_bank = false;
  std::vector<PatchPreset> presets;  // per patch, in FullSong::patches order
  // The program that selects the song's own kit on the percussion channel
  // at the start of the file (kKitProgram), where the file has the bank
  // and the song drums; -1 where it selects none.
  int kit_program = -1;
  std::vector<std::uint8_t> drum_keys;  // per drum sound, in FullSong::drum_sounds order
  // How ticks become MIDI time: the song's own beat where it keeps one
  // (its grid, tempi and meter), the plain file's clock otherwise; with
  // the song's bank, every tick at the chip's time on that beat, so that
  // the pair's voices start where the chip's do (the song's grid can lie
  // up to a tick before).
  TempoMap tempo;
  // What the file's tracks hold, their names and MIDI channels.
  TrackLayout tracks;
  // The key the conductor track states.
  KeySignature key;
};

// The patches' sounds are rendered on analysis, a chip at kAnalysisRate
// (midi/timbre.h), where the caller has one; otherwise on one of the
// plan's own; with a run's cache, only those it does not hold yet
// (midi/timbre_cache.h).
Plan make_plan(const FullSong& song, bool own_bank, VoiceChip* analysis = nullptr,
               TimbreCache* cache = nullptr);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_PLAN_H
