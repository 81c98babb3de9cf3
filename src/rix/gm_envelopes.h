// The carrier's envelope of each General MIDI program's voice, fitted to
// FluidR3_GM's instrument (gm_envelopes.cpp, written by
// scripts/gm-fit.sh envelopes with tests/tools/fidelity_report -e): where
// freedoom's voice swells, dies away or rings on other than the
// instrument does, its carrier is given this envelope. The modulator and
// the connection, which make the timbre, stay freedoom's.
#ifndef FMQUILL_RIX_GM_ENVELOPES_H
#define FMQUILL_RIX_GM_ENVELOPES_H

#include <cstdint>

#include "rix/gm_voices.h"

namespace fmquill {

struct GmEnvelope {
  std::uint8_t sustains;         // the EG type: 1 holds the sustain level while the key is down
  std::uint8_t attack_decay;     // register 60's: the attack rate, then the decay rate
  std::uint8_t sustain_release;  // register 80's: the sustain level, then the release rate
};

extern const GmEnvelope kGmEnvelopes[kGmPrograms];

}  // namespace fmquill

#endif  // FMQUILL_RIX_GM_ENVELOPES_H
