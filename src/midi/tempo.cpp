#include "midi/tempo.h"

namespace fmquill {

TempoMap tempo_map(const FullSong&) { return TempoMap{}; }

}  // namespace fmquill
