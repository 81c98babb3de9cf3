#!/bin/sh
# Writes src/rix/gm_voices.cpp, the FM voices of General MIDI's programs
# and percussion keys, from freedoom's GENMIDI lump in Debian's freedoom
# package (tools/gm_voices.cpp, which is built without the test suite).
#
#   scripts/gm-voices.sh [OUT.cpp]     (default: src/rix/gm_voices.cpp)
#
# It needs the freedoom package (scripts/install-deps.sh installs it).
set -eu
cd "$(dirname "$0")/.."
out=${1:-src/rix/gm_voices.cpp}
wad=/usr/share/games/doom/freedoom2.wad
[ -f "$wad" ] || { echo "gm-voices.sh: no $wad (scripts/install-deps.sh)" >&2; exit 1; }
# The core's list of sources names the table: a first run starts from an
# empty one, which the tool does not need.
[ -f src/rix/gm_voices.cpp ] || : >src/rix/gm_voices.cpp
cmake -S . -B build-tools -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFMQUILL_TESTS=OFF \
  -DFMQUILL_TOOLS=ON >/dev/null
cmake --build build-tools -j "$(nproc)" --target gm_voices >/dev/null
tmp="$out.tmp.$$"
trap 'rm -f "$tmp"' EXIT
build-tools/tools/gm_voices "$wad" >"$tmp"
mv "$tmp" "$out"
