// The General MIDI program each patch of a song sounds most like: its
// timbre held against the programs' reference timbres
// (midi/gm_timbres.h) at the notes it plays, as far as the song lets it
// be heard.
#ifndef FMQUILL_MIDI_TIMBRE_CHOICE_H
#define FMQUILL_MIDI_TIMBRE_CHOICE_H

#include <array>
#include <cstdint>
#include <vector>

#include "chip/voice.h"
#include "midi/gm.h"
#include "midi/hearing.h"
#include "midi/song.h"
#include "midi/timbre.h"

namespace fmquill {

// General MIDI's sound effects (Guitar Fret Noise to Gunshot) are no
// instruments: no patch is given one.
constexpr int kFirstSoundEffect = 120;

// The General MIDI program (0-based) whose reference timbres are nearest
// to t, over the notes of histogram (count of them), the envelopes
// compared as far as heard, averaged over the reference banks: what
// serves every bank, not the one nearest to a single bank's samples. Of
// the programs that play as the song plays the patch, on every reference
// bank: up to its level in time wherever the song still holds most of
// its notes (one that comes up later leaves each short note late and
// weak), not holding on where the patch has died away, and falling where
// the song's rests let the chip's patch fall (one that rings on fills
// them). Where none does, the median rule's (program_for_median).
std::uint8_t program_by_timbre(const Timbre& t, const NoteHistogram& histogram, std::uint32_t count,
                               const Hearing& heard = kHeardWhole);

// The note a patch's timbre is measured at: the median of its notes, but
// at most kHighestPlayerNote, the highest the patch can be keyed at with
// the player's own registers (player_pitch); only a bend takes a note
// above it.
int timbre_note(const Patch& p);

// A program for each patch of song, in patch order: by timbre at the
// patch's timbre_note, its release from the key-up the song lets be heard
// (key_up_seconds), as far as the song lets it be heard; a patch that
// makes no sound keeps the median rule's (program_for_median). Patches
// that sound alike share the program of the one of them with the most
// notes. The patches are rendered in turn on analysis, a chip at
// kAnalysisRate, or without one on a chip of its own, made only when one
// of them sounds. With orders, each patch's programs but the sound
// effects, nearest first, by timbre as above (a patch that makes no
// sound: by number from its median rule's), those that play as the song
// plays the patch first.
// With a run's cache (midi/timbre_cache.h), a patch's spectra and
// distances found there are not worked out again; analysis must then be
// a chip nothing has rendered on yet.
using ProgramOrder = std::array<std::uint8_t, kFirstSoundEffect>;
class TimbreCache;
std::vector<std::uint8_t> timbre_programs(const FullSong& song, VoiceChip* analysis = nullptr,
                                          std::vector<ProgramOrder>* orders = nullptr,
                                          TimbreCache* cache = nullptr);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_TIMBRE_CHOICE_H
