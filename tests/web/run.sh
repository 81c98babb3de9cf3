#!/bin/sh
# The page's tests: the WebAssembly core under node, then the page in
# headless Chromium, served and as one file opened from disk, and the
# one-file page opened from disk in Firefox, all held to the native
# binary's files.
#
#   tests/web/run.sh NATIVE_BUILD      (the folder of a native build with
#                                       its tests, e.g. build-test)
#
# Builds the site (scripts/web.sh) first. The songs: the real ones of
# ../shared/testdata when there, the demo, random composed ones (rhythm
# mode, bends, volumes) and one past the tick cap.
# The way back's MIDI files are made from the native binary's files for
# them, with and without their banks.
set -eu
cd "$(dirname "$0")/../.."
native_build=$(realpath "$1")
fmquill="$native_build/fmquill"
sh scripts/web.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
songs="$work/songs"
mkdir -p "$songs" "$work/bench"
"$native_build/tests/compose_random" "$songs" 8 15
cp demo/twinkle.RIX "$songs/"
"$native_build/bench/fmquill_bench" compose "$work/bench"
cp "$work/bench/idle.RIX" "$songs/past-the-tick-cap.RIX"
for song in ../shared/testdata/*.RIX; do [ -e "$song" ] && cp "$song" "$songs/"; done

# The native binary's line and files for each song in each mode, run as a
# user runs it on the song's own name.
for mode in plain full sf2; do
  dir="$work/native/$mode"
  mkdir -p "$dir"
  option=""
  [ "$mode" = full ] && option=-f
  [ "$mode" = sf2 ] && option=-s
  for song in "$songs"/*.RIX; do
    name=$(basename "$song")
    stem=${name%.RIX}
    cp "$song" "$dir/$name"
    (cd "$dir" && "$fmquill" $option "$name" >"$stem.out" || true)
    rm "$dir/$name"
  done
done

# The line for a file that is not there.
missing=不見了.RIX
printf '%s' "$missing" >"$work/native/missing-name"
for mode in plain full sf2; do
  option=""
  [ "$mode" = full ] && option=-f
  [ "$mode" = sf2 ] && option=-s
  (cd "$work/native/$mode" && "$fmquill" $option "$missing" >missing.out || true)
done

# The way back: each song's --sf2 pair, its full MIDI file alone (on
# freedoom's voices), a pair under a Chinese name with the suffix in
# capitals, a MIDI file without notes and files that are none. The native
# binary runs on each in a folder of its own, holding the file and its
# bank if any, as a user runs it beside them: back/native/NAME/out is its
# line, and the song it wrote is there under its own name.
back="$work/back"
mkdir -p "$back/in"
for song in "$songs"/*.RIX; do
  stem=$(basename "$song" .RIX)
  [ "$stem" = past-the-tick-cap ] && continue
  cp "$work/native/sf2/$stem.mid" "$work/native/sf2/$stem.sf2" "$back/in/"
  cp "$work/native/full/$stem.mid" "$back/in/$stem-gm.mid"
done
cp "$work/native/sf2/twinkle.mid" "$back/in/小星星.MIDI"
cp "$work/native/sf2/twinkle.sf2" "$back/in/小星星.sf2"
printf '' >"$back/in/empty.mid"
printf 'RIFF\000\000\000\006\000\000\000\001\000\140' >"$back/in/wrong-magic.mid"
printf 'MThd\000\000\000\006\000\000\000\001\000\140MTrk\000\001\000\000\000\220' >"$back/in/past-the-end.midi"
printf 'MThd\000\000\000\006\000\000\000\001\000\140MTrk\000\000\000\004\000\377\057\000' >"$back/in/quiet.mid"
for midi in "$back/in"/*; do
  name=$(basename "$midi")
  case "$name" in *.sf2) continue ;; esac
  dir="$back/native/$name"
  mkdir -p "$dir"
  cp "$midi" "$dir/"
  bank="${midi%.*}.sf2"
  [ -e "$bank" ] && cp "$bank" "$dir/"
  (cd "$dir" && "$fmquill" "$name" >out || true)
done

node tests/web/node_test.mjs build-web/core/fmquill-core.js "$songs" "$work/native" "$fmquill" "$back"
# Debian's python3, which has Debian's Selenium (another python3 may come
# first on PATH).
version=$(sh scripts/version.sh)
/usr/bin/python3 tests/web/browser_test.py --site build-web/site --page build-web/fmquill.html --version "$version" --songs "$songs" --native "$work/native" \
  --work "$work/browser" --fmquill "$fmquill" --fidelity-wavs "$native_build/tests/fidelity_wavs" \
  --fidelity-report "$native_build/tests/fidelity_report" --screenshot build-web/screenshot.png --back "$back"
# Node 20's WebSocket is behind a flag.
node --experimental-websocket --no-warnings tests/web/firefox_test.mjs build-web/fmquill.html "$songs" "$work/native" \
  "$work/firefox" "$native_build/tests/fidelity_wavs" "$native_build/tests/fidelity_report" "$back"
