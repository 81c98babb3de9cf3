#!/bin/sh
# Runs two builds of fmquill on the same songs and reports every
# difference in what they print, their exit statuses and the files they
# write, in all three modes, one file at a time and as a folder:
#
#   tests/differential.sh OLD_FMQUILL NEW_FMQUILL [COUNT]
#
# The songs: the real ones of ../shared/testdata (when there), the fuzzing
# seeds, the demo song and COUNT (default 1000) random composed ones.
# Needs a configured build/ (compose_random, make_seeds are built here).
set -eu
old=$(realpath "$1")
new=$(realpath "$2")
count="${3:-1000}"
cd "$(dirname "$0")/.."
cmake --build build -j "$(nproc)" --target compose_random >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/songs"
./build/tests/compose_random "$work/songs" "$count"
if [ -x build-fuzz/fuzz/make_seeds ]; then ./build-fuzz/fuzz/make_seeds "$work/songs"; fi
cp demo/twinkle.RIX "$work/songs/"
for song in ../shared/testdata/*.RIX; do [ -e "$song" ] && cp "$song" "$work/songs/"; done

differences=0
for mode in "" -f -s; do
  for side in old new; do
    out="$work/$side$mode"
    mkdir -p "$out"
    bin=$old
    [ "$side" = new ] && bin=$new
    (
      cd "$work/songs"
      for song in *.RIX; do
        stem=${song%.RIX}
        status=0
        "$bin" -v $mode "$song" "$out/$stem.mid" >"$out/$stem.out" 2>"$out/$stem.err" || status=$?
        echo "$status" >"$out/$stem.status"
      done
      status=0
      "$bin" -v $mode . "$out/folder" >"$out/folder.out" 2>"$out/folder.err" || status=$?
      echo "$status" >"$out/folder.status"
    )
  done
  if ! diff -r "$work/old$mode" "$work/new$mode" >"$work/diff$mode"; then
    differences=1
    echo "mode '${mode:-plain}': differences" >&2
    head -20 "$work/diff$mode" >&2
  fi
done
files=$(find "$work/new" "$work/new-f" "$work/new-s" -type f | wc -l)
songs=$(ls "$work/songs" | wc -l)
echo "differential: $songs songs, 3 modes, $files files each side: $([ $differences = 0 ] && echo identical || echo DIFFERENT)"
exit $differences
