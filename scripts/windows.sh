#!/bin/sh
# fmquill.exe, the command line for 64-bit Windows, cross-compiled with
# Debian's mingw-w64 into build-win/fmquill.exe:
#
#   sh scripts/windows.sh
#
# AdPlug and libbinio come from the same Debian source packages as the
# page's (scripts/debian-sources.sh, into build-sources/), compiled here
# with fmquill's own sources as the native build lists them; the program
# is linked statically and imports nothing but KERNEL32 and msvcrt.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
sh scripts/install-deps.sh --dist
sh scripts/debian-sources.sh
cmake --no-warn-unused-cli -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=port/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DADPLUG_SOURCE="$top/build-sources/adplug" -DBINIO_SOURCE="$top/build-sources/libbinio" \
  -DFMQUILL_WERROR=ON -DFMQUILL_SANITIZE=OFF -DFMQUILL_TESTS=OFF -DFMQUILL_BENCH=OFF >/dev/null
cmake --build build-win -j "$(nproc)" --target fmquill
