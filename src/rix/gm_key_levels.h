// The level of each key of each General MIDI program's voice against
// the program's own, as FluidR3_GM's instrument stands from key to key
// (gm_key_levels.cpp, written by scripts/gm-fit.sh key-levels with
// tests/tools/fidelity_report -l): a sampled instrument is louder on some
// keys than on others, its samples each recorded at a level of their
// own, where an FM voice is even. In the carrier's Total Level steps
// (0.75 dB), louder where negative.
#ifndef FMQUILL_RIX_GM_KEY_LEVELS_H
#define FMQUILL_RIX_GM_KEY_LEVELS_H

#include <algorithm>
#include <cstdint>

#include "rix/gm_voices.h"

namespace fmquill {

// The keys measured: the piano's, A0-C8; a key beyond them takes the
// nearest's.
constexpr int kFirstLevelKey = 21;
constexpr int kLastLevelKey = 108;
constexpr int kLevelKeys = kLastLevelKey - kFirstLevelKey + 1;

extern const std::int8_t kGmKeyLevels[kGmPrograms][kLevelKeys];

inline int gm_key_level(int program, int key) {
  return kGmKeyLevels[program & 0x7F]
                     [std::clamp(key, kFirstLevelKey, kLastLevelKey) - kFirstLevelKey];
}

}  // namespace fmquill

#endif  // FMQUILL_RIX_GM_KEY_LEVELS_H
