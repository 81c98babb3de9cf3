#!/bin/sh
# Runs two builds of fmquill on the same songs and reports every
# difference in what they print, their exit statuses and the files they
# write, in all three modes, one file at a time, as a folder and as an
# archive of songs (.MKF):
#
#   tests/tools/differential.sh OLD_FMQUILL NEW_FMQUILL [COUNT]
#
# The songs: the real ones of ../shared/testdata (when there), the fuzzing
# seeds, the demo song and COUNT (default 1000) random composed ones.
# Builds compose_random in build-test/ (scripts/test.sh configures it);
# the fuzzing seeds come from build-fuzz/ once fuzz/run.sh has built it.
set -eu
old=$(realpath "$1")
new=$(realpath "$2")
count="${3:-1000}"
cd "$(dirname "$0")/../.."
cmake -S . -B build-test >/dev/null
cmake --build build-test -j "$(nproc)" --target compose_random >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/songs"
./build-test/tests/compose_random "$work/songs" "$count"
if [ -x build-fuzz/fuzz/make_seeds ]; then
  mkdir -p "$work/seeds"
  ./build-fuzz/fuzz/make_seeds "$work/seeds"
  for seed in "$work/seeds"/*; do cp "$seed" "$work/songs/seed-$(basename "$seed").RIX"; done
fi
cp demo/twinkle.RIX "$work/songs/"
for song in ../shared/testdata/*.RIX; do [ -e "$song" ] && cp "$song" "$work/songs/"; done

# n as four bytes, little-endian.
le32() {
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) \
    $(($1 >> 24 & 255)))"
}
# The same songs as one archive, as the games pack one: an index of each
# song's offset and then the file's end (the first offset is the index's
# own size), then the songs in that order.
set -- "$work"/songs/*.RIX
at=$((4 * ($# + 1)))
{
  for song in "$@"; do
    le32 "$at"
    at=$((at + $(wc -c <"$song")))
  done
  le32 "$at"
  cat "$@"
} >"$work/songs.MKF"

differences=0
for mode in "" -f -s; do
  for side in old new; do
    out="$work/$side$mode"
    mkdir -p "$out"
    bin=$old
    [ "$side" = new ] && bin=$new
    # Run where the files go, with the same relative paths on both sides,
    # so that the lines printed name the same files.
    (
      cd "$out"
      for song in ../songs/*.RIX; do
        stem=$(basename "$song" .RIX)
        status=0
        "$bin" -v $mode "$song" "$stem.mid" >"$stem.out" 2>"$stem.err" || status=$?
        echo "$status" >"$stem.status"
      done
      status=0
      "$bin" -v $mode ../songs folder >folder.out 2>folder.err || status=$?
      echo "$status" >folder.status
      # Into the folder it makes beside itself, songs-mid/.
      cp ../songs.MKF songs.MKF
      status=0
      "$bin" -v $mode songs.MKF >archive.out 2>archive.err || status=$?
      echo "$status" >archive.status
      rm songs.MKF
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
echo "differential: $songs songs, 3 modes (one at a time, as a folder, as an archive), $files files each side: $([ $differences = 0 ] && echo identical || echo DIFFERENT)"
exit $differences
