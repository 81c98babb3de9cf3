#!/bin/sh
# Builds the fuzz target with clang-14 (AddressSanitizer, UBSan, libFuzzer)
# in build-fuzz/ and runs it.
#
#   fuzz/run.sh replay                every seed and every saved finding, once
#   fuzz/run.sh fuzz SECONDS [WORKERS]  fuzz for that long, one worker per
#                             core or WORKERS of them (and as many build
#                             jobs) on a shared machine; new inputs go to
#                             build-fuzz/corpus, findings to
#                             build-fuzz/findings
set -eu
cd "$(dirname "$0")/.."
mode="${1:-replay}"
workers="${3:-$(nproc)}"
case "$workers" in
  '' | *[!0-9]* | 0) echo "fuzz/run.sh: WORKERS must be a positive number" >&2; exit 2 ;;
esac

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFMQUILL_FUZZ=ON -DFMQUILL_TESTS=OFF -DFMQUILL_WERROR=ON
cmake --build build-fuzz -j "$workers" --target fuzz_convert make_seeds

seeds=build-fuzz/seeds
rm -rf "$seeds"
mkdir -p "$seeds" build-fuzz/corpus build-fuzz/findings
./build-fuzz/fuzz/make_seeds "$seeds"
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
case "$mode" in
  replay)
    ./build-fuzz/fuzz/fuzz_convert -runs=0 ${real:+-seed_inputs=$real} "$seeds" fuzz/findings
    ;;
  fuzz)
    seconds="${2:?fuzz/run.sh fuzz SECONDS}"
    ./build-fuzz/fuzz/fuzz_convert -fork="$workers" -ignore_crashes=1 -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
      -artifact_prefix=build-fuzz/findings/ build-fuzz/corpus "$seeds" fuzz/findings $shared
    ;;
  *)
    echo "usage: fuzz/run.sh replay | fuzz SECONDS [WORKERS]" >&2
    exit 2
    ;;
esac
