#!/bin/sh
# The Windows program's tests: builds fmquill.exe (scripts/windows.sh),
# then runs it under wine against the native binary of a native build
# with its tests:
#
#   tests/windows/run.sh NATIVE_BUILD      (e.g. build-test)
#
# wine runs in a prefix of this run's own, made afresh and removed at
# the end, with its server kept up for the whole run: started once here
# rather than by every test's first program, and without the file-size
# limit that a test puts on the program it runs.
set -eu
cd "$(dirname "$0")/../.."
native_build=$(realpath "$1")
sh scripts/windows.sh
exe=$(realpath build-win/fmquill.exe)

WINEPREFIX=$(mktemp -d)/wine
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
trap 'wineserver -k 2>/dev/null || true; rm -rf "$(dirname "$WINEPREFIX")"' EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wine "$exe" --version </dev/null >/dev/null 2>&1  # makes the prefix
FMQUILL_EXE=$exe "$native_build/tests/windows_tests"
