#!/bin/sh
# Installs the Debian packages that building and testing fmquill need,
# only those that are missing. As root it calls apt-get directly, as
# anyone else through sudo.
#
#   scripts/install-deps.sh           build, test suite and benchmark
#   scripts/install-deps.sh --fuzz    also clang and libFuzzer
#   scripts/install-deps.sh --web     also emscripten, node, Chromium and its
#                                     driver, and Firefox, for the page and
#                                     its tests
#   scripts/install-deps.sh --dist    also mingw-w64, wine and lintian, for
#                                     the Windows program, the Debian
#                                     package and their tests
set -eu

# TiMidity++ with the General MIDI sets Debian's timidity package
# recommends (most users have one configured): the fidelity tests play
# the song's bank on it with each, and with none.
packages="g++ make cmake pkg-config libadplug-dev libbinio-dev libgtest-dev midicsv python3-mido valgrind fluidsynth timidity libfftw3-dev"
packages="$packages fluid-soundfont-gm timgm6mb-soundfont"
# freedoom's GENMIDI lump, from which scripts/gm-voices.sh writes the
# General MIDI voices' table; a test holds the table to it.
packages="$packages freedoom"
# scripts/test.sh checks the layout of the C++ sources with it.
packages="$packages clang-format-14"
for option in "$@"; do
  case "$option" in
    --fuzz) packages="$packages clang-14 libfuzzer-14-dev libclang-rt-14-dev" ;;
    # dpkg-dev unpacks Debian's sources, a CJK font draws the page's
    # screenshot. node and npm are the machine's own where it has them
    # (Debian's npm cannot go beside another nodejs); otherwise Debian's.
    --web)
      packages="$packages emscripten node-acorn chromium chromium-driver python3-selenium python3 firefox-esr"
      packages="$packages dpkg-dev fonts-wqy-microhei"
      command -v npm >/dev/null 2>&1 || packages="$packages nodejs npm"
      ;;
    # dpkg-dev unpacks Debian's sources of AdPlug and libbinio and builds
    # the package; wine runs the Windows program in the tests.
    --dist)
      packages="$packages g++-mingw-w64-x86-64-posix wine wine64 lintian dpkg-dev zip unzip"
      ;;
    *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "install-deps.sh: need root or sudo to install:$missing" >&2
  exit 1
fi
echo "installing:$missing"
$as_root apt-get update
# shellcheck disable=SC2086  # the package list is meant to split
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
