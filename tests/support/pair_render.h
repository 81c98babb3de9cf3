// A reference player of a MIDI file and its SoundFont: every event at its
// exact sample, each voice's pitch exact in floating point, the volume
// envelope, loops and release as SoundFont 2.01 defines them, with the
// default modulators of velocity, Volume and Expression and the envelope's
// arithmetic as FluidSynth applies them. It plays our own pairs (the bank
// --sf2 writes, its file's notes, bends, Volume and Expression), for
// telling what a synthesizer's own steps of time and pitch do to them:
// each of those steps can be put back, one at a time.
#ifndef FMQUILL_TESTS_PAIR_RENDER_H
#define FMQUILL_TESTS_PAIR_RENDER_H

#include <string>
#include <vector>

namespace fmquill::testing {

struct PairVariant {
  // Events at FluidSynth's times: its player counts whole milliseconds,
  // takes an event as due from half a MIDI tick before it, and the synth
  // starts what is due at the next 64-sample block.
  bool block_onsets = false;
  enum class Pitch {
    kExact,       // in floating point
    kWholeCents,  // FluidSynth: each voice's pitch to the whole cent below
    kTimidity,    // TiMidity++: the bend and the sample's tuning each to
                  // the 1/256 semitone below
  };
  Pitch pitch = Pitch::kExact;
  // A looped sample's pitch taken from its loop (the whole periods it
  // holds, at its rate) in place of its header's whole cents of
  // correction, on the melodic channels (a drum's root names no pitch):
  // the pitch the bank's samples truly sound.
  bool loop_pitch = false;
  // Every event at the start of the player tick (1/70 s, 630 samples)
  // at or after its time: where the chip played it, for a file whose
  // events stand on its song's grid, up to a tick before.
  bool chip_ticks = false;
  // Each note's onset moved later by a random 0 to jitter - 1 samples
  // (from a fixed seed), its other events with it: how much the voices'
  // relative phase at their starts moves the figures.
  int jitter = 0;
};

// The pair played as 16-bit output at 44.1 kHz, at FluidSynth's level
// (its default gain, a centred voice, its dither), the two channels mixed
// to one, from the file's start to its end and whatever still sounds then;
// empty if the file or the bank cannot be read.
std::vector<float> reference_audio(const std::string& midi_path, const std::string& bank_path,
                                   const PairVariant& variant = {});

}  // namespace fmquill::testing

#endif  // FMQUILL_TESTS_PAIR_RENDER_H
