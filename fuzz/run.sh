#!/bin/sh
# Builds the fuzz targets with clang-14 (AddressSanitizer, UBSan,
# libFuzzer) in build-fuzz/ and runs them. There is one target per mode:
# plain, full (--full) and bank (--sf2), and midi, the MIDI reader and its
# score; TARGET names one of them, or all (the default).
#
#   fuzz/run.sh replay [JOBS] [TARGET]
#                                   every seed and every saved finding, once
#   fuzz/run.sh fuzz SECONDS [WORKERS] [TARGET]
#                                   fuzz for that long, one worker per core
#                                   or WORKERS of them (and as many build
#                                   jobs) on a shared machine; all fuzzes
#                                   the four one after another, SECONDS
#                                   each. New inputs go to
#                                   build-fuzz/corpus/TARGET, findings to
#                                   build-fuzz/findings/TARGET-*
set -eu
cd "$(dirname "$0")/.."
usage() {
  echo "usage: fuzz/run.sh replay [JOBS] [plain|full|bank|midi|all] | fuzz SECONDS [WORKERS] [plain|full|bank|midi|all]" >&2
  exit 2
}
mode="${1:-replay}"
[ $# -gt 0 ] && shift
case "$mode" in
  replay) ;;
  fuzz)
    [ $# -gt 0 ] || usage
    seconds="$1"
    shift
    case "$seconds" in
      '' | *[!0-9]* | 0) echo "fuzz/run.sh: SECONDS must be a positive number" >&2; exit 2 ;;
    esac
    ;;
  *) usage ;;
esac
workers="$(nproc)"
targets="plain full bank midi"
for arg in "$@"; do
  case "$arg" in
    plain | full | bank | midi) targets="$arg" ;;
    all) targets="plain full bank midi" ;;
    '' | *[!0-9]* | 0) echo "fuzz/run.sh: WORKERS must be a positive number" >&2; exit 2 ;;
    *) workers="$arg" ;;
  esac
done

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFMQUILL_FUZZ=ON -DFMQUILL_TESTS=OFF -DFMQUILL_WERROR=ON
build=""
for target in $targets; do build="$build fuzz_$target"; done
# shellcheck disable=SC2086 # one word per target
cmake --build build-fuzz -j "$workers" --target $build make_seeds

seeds=build-fuzz/seeds
midi_seeds=build-fuzz/seeds-midi
rm -rf "$seeds" "$midi_seeds"
mkdir -p "$seeds" "$midi_seeds" build-fuzz/findings
./build-fuzz/fuzz/make_seeds "$seeds" "$midi_seeds"
# The real songs shared beside the project are read in place, never copied:
# one by one for a replay, as a read-only corpus folder for fuzzing (fork
# mode ignores -seed_inputs; the folder's other files fail to load at once).
real=""
shared=""
for song in ../shared/testdata/*.RIX; do
  [ -e "$song" ] && real="${real:+$real,}$song" && shared=../shared/testdata
done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The MIDI target reads MIDI files: its own seeds and saved findings
# (fuzz/midi-findings/, where there are any), none of the songs.
for target in $targets; do
  if [ "$target" = midi ]; then
    inputs="$midi_seeds"
    [ -d fuzz/midi-findings ] && inputs="$inputs fuzz/midi-findings"
    from_shared=""
  else
    inputs="$seeds fuzz/findings"
    from_shared="$shared"
  fi
  case "$mode" in
    replay)
      # shellcheck disable=SC2086 # one word per folder
      if [ "$target" = midi ]; then
        ./build-fuzz/fuzz/fuzz_midi -runs=0 $inputs
      else
        ./build-fuzz/fuzz/fuzz_"$target" -runs=0 ${real:+-seed_inputs=$real} $inputs
      fi
      ;;
    fuzz)
      mkdir -p build-fuzz/corpus/"$target"
      # shellcheck disable=SC2086 # one word per folder
      ./build-fuzz/fuzz/fuzz_"$target" -fork="$workers" -ignore_crashes=1 -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
        -artifact_prefix=build-fuzz/findings/"$target"- build-fuzz/corpus/"$target" $inputs \
        $from_shared
      ;;
  esac
done
