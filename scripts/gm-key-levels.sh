#!/bin/sh
# Writes src/rix/gm_key_levels.cpp, the level of each key of each General
# MIDI program's voice as FluidR3_GM's instrument stands from key to key,
# with tests/tools/fidelity_report -l (built with the test suite, in
# build-test as scripts/test.sh configures it). It measures the way back
# with the table in force, so a run again refines it; run it after
# scripts/gm-envelopes.sh and `fidelity_report -o`.
#
#   scripts/gm-key-levels.sh [OUT.cpp]     (default: src/rix/gm_key_levels.cpp)
#
# It needs fluidsynth and fluid-soundfont-gm (scripts/install-deps.sh).
set -eu
cd "$(dirname "$0")/.."
out=${1:-src/rix/gm_key_levels.cpp}
bank=/usr/share/sounds/sf2/FluidR3_GM.sf2
[ -f "$bank" ] || { echo "gm-key-levels.sh: no $bank (scripts/install-deps.sh)" >&2; exit 1; }
[ -d build-test ] || { echo "gm-key-levels.sh: no build-test (scripts/test.sh)" >&2; exit 1; }
cmake --build build-test -j 4 --target fidelity_report fmquill >/dev/null
tmp="$out.tmp.$$"
trap 'rm -f "$tmp"' EXIT
build-test/tests/fidelity_report -l "$bank" >"$tmp"
mv "$tmp" "$out"
