#!/bin/sh
# Writes src/midi/gm_timbres.cpp, the reference timbres of General MIDI's
# programs that --full's programs are chosen by: every program of
# Debian's two General MIDI banks played on FluidSynth and measured as
# the chip's rendering of a patch is (tools/gm_timbres.cpp), with the
# versions of the packages it was made with in its header. The
# conversion itself needs neither bank; only this script does.
#
#   scripts/gm-timbres.sh [OUT.cpp [GM_TIMBRES]]
#
# OUT.cpp defaults to src/midi/gm_timbres.cpp; GM_TIMBRES is a gm_timbres
# program already built (the test suite's), else one is built alone in
# build-tools/. It needs fluidsynth, fluid-soundfont-gm and
# timgm6mb-soundfont (scripts/install-deps.sh installs them) and takes
# about 11 s.
set -eu
tool=${2:+$(realpath "$2")}
cd "$(dirname "$0")/.."
out=${1:-src/midi/gm_timbres.cpp}
fluid=/usr/share/sounds/sf2/FluidR3_GM.sf2
tim=/usr/share/sounds/sf2/TimGM6mb.sf2
for bank in "$fluid" "$tim"; do
  [ -f "$bank" ] || { echo "gm-timbres.sh: no $bank (scripts/install-deps.sh)" >&2; exit 1; }
done
# The synthesizer and the banks, "PACKAGE VERSION" a line.
versions=$(dpkg-query -W -f '${Package} ${Version}\n' \
  fluidsynth libfluidsynth3 fluid-soundfont-gm timgm6mb-soundfont)
if [ -z "$tool" ]; then
  cmake -S . -B build-tools -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFMQUILL_TESTS=OFF \
    -DFMQUILL_TOOLS=ON >/dev/null
  cmake --build build-tools -j "$(nproc)" --target gm_timbres >/dev/null
  tool=build-tools/tools/gm_timbres
fi
tmp="$out.tmp.$$"
trap 'rm -f "$tmp"' EXIT
# One argument a package.
IFS='
'
"$tool" "$fluid" "$tim" $versions >"$tmp"
mv "$tmp" "$out"
