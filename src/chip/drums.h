// What a drum of rhythm mode sounds with on AdPlug's emulated chip: the
// registers its output reads, so that two hits sound alike exactly when
// these agree.
#ifndef FMQUILL_CHIP_DRUMS_H
#define FMQUILL_CHIP_DRUMS_H

#include <array>
#include <cstdint>

#include "chip/registers.h"

namespace fmquill {

// The registers (masked to the bits read) that drum d's sound depends on,
// besides its sounding operator's Total Level, which is the hit's
// velocity. On CEmuopl:
//   bass drum  both operators of channel 6, its feedback, its pitch
//   snare      channel 7's carrier's envelope over the phase of channel
//              7's modulator (multiplier, vibrato, wave), at channel 7's pitch
//   tom        channel 8's modulator, at channel 8's pitch
//   cymbal     channel 8's carrier's envelope over channel 7's carrier's
//              phase, which channel 8's carrier's tone modulates
//   hi-hat     channel 7's modulator's envelope over the same mix
// and for every drum the depth bits of BD. The noise of the snare, cymbal
// and hi-hat comes from the C library's rand(), not from a register.
constexpr int kDrumSoundBytes = 14;
using DrumSoundRegs = std::array<std::uint8_t, kDrumSoundBytes>;

// Drum d's sound as the register file regs (256 bytes) holds it.
DrumSoundRegs drum_sound_regs(const std::uint8_t* regs, Drum d);

// The channel whose pitch names a drum's sound: its own for the bass drum
// and the tom, 7 for the snare and hi-hat, 8 for the cymbal, whose
// phases run at those channels' frequencies.
constexpr int kDrumPitchChannel[kDrums] = {kBassDrumChannel, kHiHatSnareChannel, kTomCymbalChannel,
                                           kTomCymbalChannel, kHiHatSnareChannel};

// The frequency of drum d's pitch channel in the register file regs.
double drum_pitch_hz(const std::uint8_t* regs, Drum d);

}  // namespace fmquill

#endif  // FMQUILL_CHIP_DRUMS_H
