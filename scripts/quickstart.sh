#!/bin/sh
# From a fresh clone to a converted song: installs what is missing, builds
# fmquill and converts the demo song that the repository ships.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
./build/fmquill demo/twinkle.RIX build/twinkle.mid
