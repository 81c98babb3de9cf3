// Writes the demo song to the path given: compose_demo demo/twinkle.RIX
#include <cstdio>

#include "demo_song.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.RIX\n", argv[0]);
    return 2;
  }
  return fmquill::testing::demo_song().save(argv[1]) ? 0 : 1;
}
