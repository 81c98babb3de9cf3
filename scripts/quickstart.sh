#!/bin/sh
# From a fresh clone to a converted song: installs what is missing, builds
# fmquill (optimized, the program alone) in build/ and converts the demo
# song that the repository ships. Every setting it needs is given here, so
# whatever an earlier run or the test script left in build/ does not count.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFMQUILL_WERROR=OFF -DFMQUILL_SANITIZE=OFF \
  -DFMQUILL_TESTS=OFF -DFMQUILL_BENCH=OFF
cmake --build build -j "$(nproc)" --target fmquill
./build/fmquill demo/twinkle.RIX build/twinkle.mid
