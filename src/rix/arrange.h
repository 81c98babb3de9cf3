// A MIDI file's score arranged for the game's player: its notes on the
// chip's nine channels (six, and the five drums of rhythm mode, where the
// file has drums), each at the player's tick its time falls in, at the
// pitch, level and patch the player can give it.
//
//   const Score score = make_score(read_smf(bytes));
//   const Arrangement a = arrange_score(score, bank.ok ? &bank.carried : nullptr);
//   write_rix_song(a.song) ...
//
// Time: the player counts 980 units a second and plays an event at unit
// u in tick ceil(u / 14). Each note-on and note-off goes in the tick whose
// span (1/70 s, ending at the tick) holds its time, less a twentieth of a
// tick, which the beat of our own files (the composer's grid, its tempo
// rounded to the microsecond) may put an event early or late by; so a
// file written from a song comes back on the song's ticks. Nothing from
// the player's tick cap (kMaxTicks) on is kept.
//
// Channels: a note takes its own MIDI channel's chip channel where free
// (a file of ours plays chip channel c on MIDI channel c), else one its
// MIDI channel played last, else the one free longest; where none is
// free, the quietest sounding note that began before it gives way, and
// where all began in its tick, the note waits one tick.
//
// Pitch: the note's key and the bend in force, in cents, to the player's
// note and bend nearest (a bend moves about -88 to +98 cents in 4-5 cent
// steps and stays set across notes, so a note keeps the channel's bend
// where it serves as well); the pitch moving under a held key is bent
// there, within what the note's bend can reach.
//
// Level: velocity and Expression each as the Total Level steps (0.75 dB)
// the forward file's curve gives it (General MIDI's 40 log10(127 / v)
// dB), Volume in decibels from its default of 100 (the level the forward
// file's notes are heard at), added up, and the player's volume of that.
//
// Patches: a preset (bank, program) the song's own bank carries
// (sf2/carried.h) plays its patch at the key's own note; any other
// program freedoom's General MIDI voice, at the note its design adds; a
// drum key the bank's own sound (with the neighbour operators it reads,
// as the bank has them) or freedoom's voice of it on the rhythm voice
// nearest in kind.
#ifndef FMQUILL_RIX_ARRANGE_H
#define FMQUILL_RIX_ARRANGE_H

#include <cstdint>

#include "midi/score.h"
#include "rix/song_writer.h"
#include "sf2/carried.h"

namespace fmquill {

struct Arrangement {
  RixSongData song;
  std::uint32_t notes = 0;  // melodic notes and drum hits written
  // Notes cut short where a later one needed a channel and none was
  // free: the quietest sounding note gives way, the oldest of equals.
  std::uint32_t stolen = 0;
  // Notes that waited a tick for a channel, where every sounding note
  // had started in the same tick (a chord of more notes than channels
  // rolled over two ticks).
  std::uint32_t delayed = 0;
  std::uint32_t clamped = 0;     // notes moved by octaves into params 12-107
  std::uint32_t bends_out = 0;   // pitches under a held key past the note's bend
  std::uint32_t depth_lost = 0;  // patches whose tremolo or vibrato depth the player clears
  // Notes and hits from the player's tick cap on (kMaxTicks, about eight
  // hours, as a song converted the other way is cut off), left out; a
  // note sounding there ends there.
  std::uint32_t cut = 0;
  std::uint32_t drums_dropped = 0;  // hits of keys no voice plays (freedoom's silent ones)
  std::uint32_t from_bank = 0;      // notes and hits on the song's own patches
  bool too_many_patches = false;    // more than the player's 256 records: nothing written
  // A tom struck silent before the first snare, hi-hat or cymbal on
  // freedoom's voices, which sound at no pitch until a tom has sounded.
  bool silent_tom = false;
};

// The arrangement of score; carried, where given, the song's own patches.
Arrangement arrange_score(const Score& score, const CarriedPatches* carried);

// The player's tick of a time in microseconds, as above.
std::int64_t rix_tick_of_micros(std::int64_t micros);

}  // namespace fmquill

#endif  // FMQUILL_RIX_ARRANGE_H
