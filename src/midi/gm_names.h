// General MIDI's names of its 128 programs, in English as the standard
// gives them, for the lines that say which program a patch got.
#ifndef FMQUILL_MIDI_GM_NAMES_H
#define FMQUILL_MIDI_GM_NAMES_H

#include <cstdint>

namespace fmquill {

// The name of program (the 0-based data byte): 0 is "Acoustic Grand Piano".
const char* gm_program_name(std::uint8_t program);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_GM_NAMES_H
