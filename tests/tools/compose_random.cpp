// Writes random RIX songs for a differential run of two builds:
//
//   compose_random FOLDER COUNT [SEED]
//
// Each song loads random instrument records (any word values, so every
// register field takes odd values too) and plays a few hundred ticks of
// random notes, bends, volume changes and, in rhythm mode, drums, with
// hits and presses inside one tick and notes up to the top of the range.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "rix_song.h"

using fmquill::testing::Instrument;
using fmquill::testing::RixSong;

namespace {

RixSong random_song(std::mt19937& rng) {
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int instruments = 1 + pick(6);
  RixSong s(instruments);
  if (pick(3) == 0) s.rhythm_mode();
  for (int n = 0; n < instruments; ++n) {
    Instrument ins;
    for (int w = 0; w < 28; ++w) ins.set(w, pick(4) == 0 ? pick(2) : pick(16));
    ins.mod(Instrument::kLevel, pick(64)).car(Instrument::kLevel, pick(24));
    s.define(n, ins);
  }
  for (int c = 0; c < 11; ++c) s.instrument(c, pick(instruments));
  const int events = 20 + pick(200);
  for (int e = 0; e < events; ++e) {
    const int c = pick(11);
    switch (pick(9)) {
      case 0:
        s.instrument(c, pick(instruments));
        break;
      case 1:
        s.bend(c, pick(256));
        break;
      case 2:
        s.volume(c, pick(128));
        break;
      case 3:
        s.off(c);
        break;
      case 4:
        s.drum(static_cast<fmquill::Drum>(pick(fmquill::kDrums)), 12 + pick(96));
        break;
      default:
        s.on(c, pick(8) == 0 ? 88 + pick(8) : 24 + pick(60));
    }
    if (pick(3) != 0) s.wait(pick(12));
  }
  return s.wait(1 + pick(40)).end();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER COUNT [SEED]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  std::mt19937 rng(argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1u);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/random-%04d.RIX", i);
    if (!random_song(rng).save(dir + name)) return 1;
  }
  return 0;
}
