#!/bin/sh
# Writes one of the way back's tables fitted to FluidR3_GM, with
# tests/tools/fidelity_report (built with the test suite, in build-test
# as scripts/test.sh configures it):
#
#   envelopes    src/rix/gm_envelopes.cpp (fidelity_report -e): the
#                carrier's envelope of each General MIDI program's voice
#                fitted to FluidR3_GM's instrument. The fit starts from
#                the voices as the way back plays them, the table in
#                force included, so a run again refines it;
#                `fidelity_report -o` then measures the level moves again.
#   key-levels   src/rix/gm_key_levels.cpp (fidelity_report -l): the level
#                of each key of each program's voice as FluidR3_GM's
#                instrument stands from key to key, measured with the
#                tables in force; run it after the envelopes and
#                `fidelity_report -o`.
#
#   scripts/gm-fit.sh envelopes|key-levels [OUT.cpp]
#
# It needs fluidsynth and fluid-soundfont-gm (scripts/install-deps.sh).
set -eu
cd "$(dirname "$0")/.."
case ${1:-} in
  envelopes) option=-e table=src/rix/gm_envelopes.cpp ;;
  key-levels) option=-l table=src/rix/gm_key_levels.cpp ;;
  *) echo "usage: $0 envelopes|key-levels [OUT.cpp]" >&2; exit 2 ;;
esac
out=${2:-$table}
bank=/usr/share/sounds/sf2/FluidR3_GM.sf2
[ -f "$bank" ] || { echo "gm-fit.sh: no $bank (scripts/install-deps.sh)" >&2; exit 1; }
[ -d build-test ] || { echo "gm-fit.sh: no build-test (scripts/test.sh)" >&2; exit 1; }
cmake --build build-test -j 4 --target fidelity_report fmquill >/dev/null
tmp="$out.tmp.$$"
trap 'rm -f "$tmp"' EXIT
build-test/tests/fidelity_report "$option" "$bank" >"$tmp"
mv "$tmp" "$out"
