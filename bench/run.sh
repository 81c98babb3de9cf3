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
# Then the real songs (when ../shared/testdata is there) against the
# player alone; the bank of --sf2 on them, a drum part (drums) and
# dense-20k: its size, and its cost beside the chip's rendering of the
# song to audio; an archive of eight songs sharing their patches against
# one of them with --full and with --sf2. Last, an archive of 1,000 songs against the same
# songs as the files of a folder.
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
whole() {
  f=$(instructions build-bench/bench/fmquill_floor "$1")
  for mode in plain full; do
    option=""
    [ $mode = full ] && option=-f
    c=$(instructions build-bench/fmquill $option "$1" "$songs/whole.mid")
    echo "$(basename "$1" .RIX) $mode $f $c" |
      awk '{ printf "%-10s %-7s %14d %14d %6.3f\n", $1, $2, $3, $4, $4 / $3 }'
  done
}
for song in "$@"; do
  [ "$song" = idle ] || whole "$songs/$song.RIX"
done
for song in ../shared/testdata/RI051.RIX ../shared/testdata/03B.RIX; do
  [ -f "$song" ] && whole "$song"
done

# The bank of --sf2, held to the chip's own rendering of the same song to
# audio, both in one run: instructions (callgrind, each stage's function
# with all it calls), then the best wall time of five; bytes of the bank.
printf '\n%-10s %12s %14s %14s %6s %10s %9s\n' song bank_bytes render_Ir bank_Ir ratio \
  render_ms bank_ms
for song in ../shared/testdata/RI051.RIX ../shared/testdata/03B.RIX "$songs/drums.RIX" \
  "$songs/dense-20k.RIX"; do
  [ -f "$song" ] || continue
  profile="$songs/bank.callgrind"
  valgrind --tool=callgrind --callgrind-out-file="$profile" "$bench" bank "$song" >/dev/null 2>&1
  irs=$(callgrind_annotate --inclusive=yes --threshold=100 "$profile" | awk '
    /chip_renders_song/ && render == "" { gsub(",", "", $1); render = $1 }
    /bank_is_built/ && bank == "" { gsub(",", "", $1); bank = $1 }
    END { print render, bank }')
  rm -f "$profile"
  best_render="" best_bank="" bytes=""
  for _ in 1 2 3 4 5; do
    line=$("$bench" bank "$song")
    bytes=$(echo "$line" | sed 's/.*count=\([0-9]*\) .*/\1/')
    best_render=$(echo "$best_render $(echo "$line" | sed 's/.*render_ms=\([0-9.]*\) .*/\1/')" |
      awk '{ m = $1; for (i = 2; i <= NF; ++i) if ($i < m) m = $i; print m }')
    best_bank=$(echo "$best_bank $(echo "$line" | sed 's/.*bank_ms=\([0-9.]*\) .*/\1/')" |
      awk '{ m = $1; for (i = 2; i <= NF; ++i) if ($i < m) m = $i; print m }')
  done
  echo "$(basename "$song" .RIX) $bytes $irs $best_render $best_bank" |
    awk '{ printf "%-10s %12d %14.0f %14.0f %6.3f %10.2f %9.2f\n", $1, $2, $3, $4, $4 / $3, $5, $6 }'
done

# An archive of eight songs that share every patch (RI051 eight times,
# shared.MKF) against the one song, both with --full and with --sf2:
# instructions of the whole process.
if [ -f ../shared/testdata/RI051.RIX ]; then
  "$bench" shared ../shared/testdata/RI051.RIX "$songs/shared.MKF"
  printf '\n%-10s %-7s %14s %14s %6s\n' input mode one_Ir archive_Ir ratio
  for mode in full sf2; do
    option=-f
    [ $mode = sf2 ] && option=-s
    rm -rf "$songs/out-shared"
    one=$(instructions build-bench/fmquill $option ../shared/testdata/RI051.RIX "$songs/RI051.mid")
    eight=$(instructions build-bench/fmquill $option "$songs/shared.MKF" "$songs/out-shared")
    echo "shared $mode $one $eight" |
      awk '{ printf "%-10s %-7s %14.0f %14.0f %6.3f\n", $1, $2, $3, $4, $4 / $3 }'
  done
fi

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
