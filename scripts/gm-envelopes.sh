#!/bin/sh
# Writes src/rix/gm_envelopes.cpp, the carrier's envelope of each General
# MIDI program's voice fitted to FluidR3_GM's instrument, with
# tests/tools/fidelity_report -e (built with the test suite, in build-test
# as scripts/test.sh configures it). The fit starts from the voices as
# the way back plays them, the table in force included, so a run again
# refines it; `fidelity_report -o` then measures the level moves again.
#
#   scripts/gm-envelopes.sh [OUT.cpp]     (default: src/rix/gm_envelopes.cpp)
#
# It needs fluidsynth and fluid-soundfont-gm (scripts/install-deps.sh).
set -eu
cd "$(dirname "$0")/.."
out=${1:-src/rix/gm_envelopes.cpp}
bank=/usr/share/sounds/sf2/FluidR3_GM.sf2
[ -f "$bank" ] || { echo "gm-envelopes.sh: no $bank (scripts/install-deps.sh)" >&2; exit 1; }
[ -d build-test ] || { echo "gm-envelopes.sh: no build-test (scripts/test.sh)" >&2; exit 1; }
cmake --build build-test -j 4 --target fidelity_report fmquill >/dev/null
tmp="$out.tmp.$$"
trap 'rm -f "$tmp"' EXIT
build-test/tests/fidelity_report -e "$bank" >"$tmp"
mv "$tmp" "$out"
