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
#include <string>

#include "rix_song.h"

using fmquill::testing::random_song;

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
