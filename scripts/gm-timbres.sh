#!/bin/sh
# Writes src/midi/gm_timbres.cpp, the reference timbres of General MIDI's
# programs that --full's programs are chosen by: every program of
# Debian's two General MIDI banks played on FluidSynth and measured as
# the chip's rendering of a patch is (tools/gm_timbres.cpp). The
# conversion itself needs neither bank; only this script does.
#
#   scripts/gm-timbres.sh [OUT.cpp]     (default: src/midi/gm_timbres.cpp)
#
# It needs fluidsynth, fluid-soundfont-gm and timgm6mb-soundfont
# (scripts/install-deps.sh installs them) and takes about half a minute.
set -eu
cd "$(dirname "$0")/.."
out=${1:-src/midi/gm_timbres.cpp}
fluid=/usr/share/sounds/sf2/FluidR3_GM.sf2
tim=/usr/share/sounds/sf2/TimGM6mb.sf2
for bank in "$fluid" "$tim"; do
  [ -f "$bank" ] || { echo "gm-timbres.sh: no $bank (scripts/install-deps.sh)" >&2; exit 1; }
done
cmake -S . -B build-tools -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFMQUILL_TESTS=ON >/dev/null
cmake --build build-tools -j "$(nproc)" --target gm_timbres >/dev/null
tmp="$out.tmp.$$"
trap 'rm -f "$tmp"' EXIT
build-tools/tools/gm_timbres "$fluid" "$tim" >"$tmp"
mv "$tmp" "$out"
