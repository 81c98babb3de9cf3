#!/bin/sh
# Measures the conversion against its floor, AdPlug's player alone, on
# composed songs: instructions counted by valgrind's callgrind (steady on a
# busy machine), the best wall time of five runs beside them, and peak
# heap bytes.
#
#   bench/run.sh            all songs
#   bench/run.sh idle ...   only the songs named (idle dense-20k dense-40k dense-1m
#                           voiced-20k)
#
# Then the bank of --sf2 on the real songs (when ../shared/testdata is
# there), a drum part (drums) and dense-20k: its size, and its build time
# beside the chip's rendering of the song to audio. Last, an archive of
# 1,000 songs against the same songs as the files of a folder.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFMQUILL_BENCH=ON \
  -DFMQUILL_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target fmquill_bench fmquill_floor fmquill >/dev/null
bench=build-bench/bench/fmquill_bench
songs=build-bench/songs
mkdir -p "$songs"
"$bench" compose "$songs"
"$bench" thousand "$songs"
[ $# -gt 0 ] || set -- idle dense-20k dense-40k dense-1m voiced-20k

# stage song [out] -> "instructions best_ms peak_bytes count"
measure() {
  ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bench" "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p')
  best=""
  for _ in 1 2 3 4 5; do
    line=$("$bench" "$@")
    ms=$(echo "$line" | sed 's/.* ms=\([0-9.]*\) .*/\1/')
    best=$(echo "$best $ms" | awk '{ m = $1; for (i = 2; i <= NF; ++i) if ($i < m) m = $i; print m }')
  done
  peak=$(echo "$line" | sed 's/.*peak_bytes=//')
  count=$(echo "$line" | sed 's/.*count=\([0-9]*\) .*/\1/')
  echo "$ir $best $peak $count"
}

# One line per song and stage: the plain conversion, then --full.
printf '%-10s %-7s %9s %14s %14s %6s %10s %9s %9s %9s\n' song stage notes floor_Ir convert_Ir \
  ratio extra/note floor_ms conv_ms B/note
for song in "$@"; do
  f=$(measure floor "$songs/$song.RIX")
  for stage in convert full; do
    c=$(measure "$stage" "$songs/$song.RIX" "$songs/$song.mid")
    echo "$song $stage $f $c" | awk '{
      notes = $10; extra = $7 - $3
      printf "%-10s %-7s %9d %14d %14d %6.3f %10.1f %9.2f %9.2f %9.1f\n",
        $1, $2, notes, $3, $7, $7 / $3, extra / notes, $4, $8, ($9 - $5) / notes }'
  done
done

# Whole processes, start-up and file reading included: the fmquill binary
# against a program that only plays the song (bench/floor.cpp).
printf '\n%-10s %-7s %14s %14s %6s\n' song mode floor_Ir fmquill_Ir ratio
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p'
}
for song in "$@"; do
  [ "$song" = idle ] && continue
  f=$(instructions build-bench/bench/fmquill_floor "$songs/$song.RIX")
  for mode in plain full; do
    option=""
    [ $mode = full ] && option=-f
    c=$(instructions build-bench/fmquill $option "$songs/$song.RIX" "$songs/$song.mid")
    echo "$song $mode $f $c" | awk '{ printf "%-10s %-7s %14d %14d %6.3f\n", $1, $2, $3, $4, $4 / $3 }'
  done
done

# The bank of --sf2, held to the chip's own rendering of the same song to
# audio: both timed in one run, best of five; bytes of the bank.
printf '\n%-10s %12s %10s %9s %6s\n' song bank_bytes render_ms bank_ms ratio
for song in ../shared/testdata/RI051.RIX ../shared/testdata/03B.RIX "$songs/drums.RIX" \
  "$songs/dense-20k.RIX"; do
  [ -f "$song" ] || continue
  best_render="" best_bank="" bytes=""
  for _ in 1 2 3 4 5; do
    line=$("$bench" bank "$song")
    bytes=$(echo "$line" | sed 's/.*count=\([0-9]*\) .*/\1/')
    best_render=$(echo "$best_render $(echo "$line" | sed 's/.*render_ms=\([0-9.]*\) .*/\1/')" |
      awk '{ m = $1; for (i = 2; i <= NF; ++i) if ($i < m) m = $i; print m }')
    best_bank=$(echo "$best_bank $(echo "$line" | sed 's/.*bank_ms=\([0-9.]*\) .*/\1/')" |
      awk '{ m = $1; for (i = 2; i <= NF; ++i) if ($i < m) m = $i; print m }')
  done
  echo "$(basename "$song" .RIX) $bytes $best_render $best_bank" |
    awk '{ printf "%-10s %12d %10.2f %9.2f %6.3f\n", $1, $2, $3, $4, $4 / $3 }'
done

# An archive of 1,000 songs (thousand.MKF) against the same songs as the
# files of a folder, each mode: instructions of the whole process (not
# with --sf2, whose 2,000 banks would take callgrind the best part of an
# hour), and the best wall time of five runs.
printf '\n%-8s %-7s %14s %14s %6s %9s %9s\n' input mode folder_Ir archive_Ir ratio folder_ms archive_ms
best_ms() {
  best=""
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$@" >/dev/null
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    best=$(echo "$best $ms" | awk '{ m = $1; for (i = 2; i <= NF; ++i) if ($i < m) m = $i; print m }')
  done
  echo "$best"
}
for mode in plain full sf2; do
  option=""
  [ $mode = full ] && option=-f
  [ $mode = sf2 ] && option=-s
  rm -rf "$songs/out-folder" "$songs/out-archive"
  fi=0 ai=0
  if [ $mode != sf2 ]; then
    fi=$(instructions build-bench/fmquill $option "$songs/thousand" "$songs/out-folder")
    ai=$(instructions build-bench/fmquill $option "$songs/thousand.MKF" "$songs/out-archive")
  fi
  fm=$(best_ms build-bench/fmquill $option "$songs/thousand" "$songs/out-folder")
  am=$(best_ms build-bench/fmquill $option "$songs/thousand.MKF" "$songs/out-archive")
  # The counts pass 2^31, where mawk's %d stops: they are printed as
  # floating point without a fraction.
  echo "thousand $mode $fi $ai $fm $am" |
    awk '{ printf "%-8s %-7s %14.0f %14.0f %6.3f %9d %9d\n", $1, $2, $3, $4, ($3 > 0 ? $4 / $3 : 0), $5, $6 }'
done
