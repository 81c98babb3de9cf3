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
# limit that a test puts on the program it runs. Then the zip a user
# downloads (scripts/windows-zip.sh): its files, and the program rebuilt
# from its source/ as its README says, which must be the same program
# byte for byte.
set -eu
cd "$(dirname "$0")/../.."
native_build=$(realpath "$1")
sh scripts/windows.sh
exe=$(realpath build-win/fmquill.exe)
# One file that runs on any Windows: nothing imported but the system's
# own libraries, no C++ or threads runtime to be found beside it.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' ')
if [ "$imports" != "KERNEL32.dll msvcrt.dll " ]; then
  echo "fmquill.exe imports $imports" >&2
  exit 1
fi

WINEPREFIX=$(mktemp -d)/wine
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$(dirname "$WINEPREFIX")" "$work"' EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wine "$exe" --version </dev/null >/dev/null 2>&1  # makes the prefix
FMQUILL_EXE=$exe "$native_build/tests/windows_tests"

sh scripts/windows-zip.sh
version=$(sh scripts/version.sh)
name=fmquill-$version-windows-x64
unzip -q "build-win/$name.zip" -d "$work"
top=$work/$name
fail() {
  echo "Windows zip: $*" >&2
  exit 1
}
cmp -s "$top/fmquill.exe" "$exe" || fail "fmquill.exe is not the program built"
for text in README.txt NOTICE.txt LICENSE.txt licenses/adplug-copyright.txt \
  licenses/libbinio-copyright.txt licenses/mingw-w64-copyright.txt licenses/gcc-copyright.txt; do
  [ -s "$top/$text" ] || fail "$text is missing"
  if tr -d '\r' <"$top/$text" | cmp -s - "$top/$text" || grep -q "$(printf '[^\r]$')" "$top/$text"; then
    fail "$text has lines without CR LF"
  fi
  if grep -q '@[A-Z]*@' "$top/$text"; then fail "$text has a blank left unfilled"; fi
done
tr -d '\r' <"$top/LICENSE.txt" | cmp -s - LICENSE || fail "LICENSE.txt is not LICENSE"
grep -q "Contributors to the Freedoom project" "$top/NOTICE.txt" || fail "NOTICE.txt lacks freedoom's notice"
# The usage text as the program in the zip prints it, under the name a
# user runs it by.
(cd "$top" && wine fmquill.exe -h </dev/null 2>/dev/null) | sed 's/^  [^ ]*fmquill\.exe /  fmquill.exe /' >"$work/usage"
tr -d '\r' <"$top/README.txt" | grep -F -x -f "$work/usage" | sort -u >"$work/found"
sort -u "$work/usage" | cmp -s - "$work/found" || fail "README.txt lacks the usage text"

# Relinking: the project's sources and Debian's packages of AdPlug and
# libbinio from source/ (dpkg-source checks each file against its .dsc),
# built as README.txt tells, give fmquill.exe again.
(
  cd "$top/source"
  tar xzf "fmquill-$version.tar.gz"
  dpkg-source -x adplug_*.dsc adplug >/dev/null 2>&1
  dpkg-source -x libbinio_*.dsc libbinio >/dev/null 2>&1
  cmake -S "fmquill-$version" -B build-win -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=port/mingw-w64.cmake -DFMQUILL_TESTS=OFF \
    -DADPLUG_SOURCE="$PWD/adplug" -DBINIO_SOURCE="$PWD/libbinio" >/dev/null
  cmake --build build-win -j "$(nproc)" --target fmquill >/dev/null
) || fail "fmquill.exe does not build from source/"
cmp -s "$top/source/build-win/fmquill.exe" "$exe" || fail "fmquill.exe built from source/ differs"
echo "Windows zip: $name.zip ($(stat -c %s "build-win/$name.zip") bytes): its files, its usage text, and fmquill.exe rebuilt from its source/ byte for byte: passed"
