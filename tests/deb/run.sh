#!/bin/sh
# The Debian package's tests: builds it (scripts/deb.sh), holds it to
# lintian (no error, no warning), unpacks it as dpkg would lay it out and
# runs the unpacked program, on the system's AdPlug, against the native
# binary of a native build with its tests:
#
#   tests/deb/run.sh NATIVE_BUILD      (e.g. build-test)
set -eu
cd "$(dirname "$0")/../.."
native_build=$(realpath "$1")
sh scripts/deb.sh
version=$(sh scripts/version.sh)
deb=$(realpath "build-deb/fmquill_${version}_$(dpkg --print-architecture).deb")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "deb test: $*" >&2
  failed=1
}

lintian "$deb" >"$work/lintian" 2>&1 || fail "lintian failed to run"
if grep -E '^(E|W): ' "$work/lintian" >/dev/null; then fail "lintian: $(grep -E '^(E|W): ' "$work/lintian")"; fi

[ "$(dpkg-deb -f "$deb" Package)" = fmquill ] || fail "the package is not named fmquill"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
dpkg-deb -f "$deb" Depends | grep -q 'libadplug-2.3.3-0' || fail "no dependency on Debian's AdPlug"

dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/fmquill usr/share/man/man1/fmquill.1.gz usr/share/doc/fmquill/copyright \
  usr/share/doc/fmquill/README.md usr/share/doc/fmquill/changelog.gz; do
  [ -f "$work/root/$file" ] || fail "$file is not in the package"
done
gzip -dc "$work/root/usr/share/man/man1/fmquill.1.gz" | cmp -s - doc/fmquill.1 ||
  fail "the man page is not doc/fmquill.1"
grep -q "^\.TH FMQUILL 1 .* \"fmquill $version\"" doc/fmquill.1 || fail "the man page is not of version $version"
head -1 "$work/root/usr/share/doc/fmquill/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in Debian's machine-readable format"
packaged=$work/root/usr/bin/fmquill
[ "$("$packaged" --version)" = "fmquill $version" ] || fail "--version: $("$packaged" --version)"

# The unpacked program and the native one, each in a folder of its own
# with the same songs, in all three modes: the same lines, statuses and
# files.
mkdir -p "$work/songs"
"$native_build/tests/compose_random" "$work/songs" 12 126 >/dev/null
cp demo/twinkle.RIX "$work/songs/"
for song in ../shared/testdata/*.RIX; do [ -e "$song" ] && cp "$song" "$work/songs/"; done
for side in native packaged; do
  program=$native_build/fmquill
  [ "$side" = packaged ] && program=$packaged
  mkdir -p "$work/$side"
  cp -r "$work/songs" "$work/$side/songs"
  (
    cd "$work/$side"
    for mode in "" -f -s; do
      status=0
      "$program" -v $mode songs "out$mode" >"folder$mode.out" 2>&1 || status=$?
      echo "$status" >>statuses
      status=0
      "$program" -v $mode songs/twinkle.RIX "one$mode.mid" >"one$mode.out" 2>&1 || status=$?
      echo "$status" >>statuses
    done
  )
done
diff -r "$work/native" "$work/packaged" >"$work/diff" || fail "the unpacked program differs from the native one: $(head -20 "$work/diff")"
[ -s "$work/packaged/out-s/twinkle.sf2" ] || fail "no bank written"

if [ "$failed" = 0 ]; then
  echo "deb test: $(basename "$deb"): lintian clean, unpacked program as the native one: passed"
fi
exit $failed
