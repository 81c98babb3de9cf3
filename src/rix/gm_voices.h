// FM voices for General MIDI's 128 programs and its percussion keys 35-81:
// freedoom's GENMIDI voices (BSD-3-Clause; the notice is in
// gm_voices.cpp), read from Debian's freedoom package by
// scripts/gm-voices.sh into gm_voices.cpp. Each is the first of the
// lump's voices for the instrument, as the chip's registers.
#ifndef FMQUILL_RIX_GM_VOICES_H
#define FMQUILL_RIX_GM_VOICES_H

#include <cstdint>

#include "chip/registers.h"

namespace fmquill {

struct GmVoice {
  PatchRegs patch;             // both operators, the modulator's level among them
  std::uint8_t carrier_level;  // the carrier's Total Level as designed, which PatchRegs leaves out
  std::int16_t note_offset;    // semitones added to the note played (not to a fixed note)
  std::int16_t fixed_note;     // the note every key plays, or -1 where the key's own sounds
  const char* name;            // the lump's name of it
};

constexpr int kGmPrograms = 128;
constexpr int kFirstGmDrumKey = 35;
constexpr int kLastGmDrumKey = 81;
constexpr int kGmDrumKeys = kLastGmDrumKey - kFirstGmDrumKey + 1;  // 47
constexpr int kGmVoices = kGmPrograms + kGmDrumKeys;               // 175

// The lump's instruments in its order: the programs 0-127, then the
// percussion keys from 35 up.
extern const GmVoice kGmVoiceTable[kGmVoices];

inline const GmVoice& gm_program_voice(int program) { return kGmVoiceTable[program & 0x7F]; }
// key is a percussion key, kFirstGmDrumKey-kLastGmDrumKey.
inline const GmVoice& gm_drum_voice(int key) {
  return kGmVoiceTable[kGmPrograms + key - kFirstGmDrumKey];
}

}  // namespace fmquill

#endif  // FMQUILL_RIX_GM_VOICES_H
