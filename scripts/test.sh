#!/bin/sh
# Builds fmquill and runs the whole test suite twice: once plainly and
# once under AddressSanitizer and UndefinedBehaviorSanitizer. Where clang
# and libFuzzer are installed, it also builds the fuzz target and replays
# the seed corpus and every input that once broke something.
set -eu
cd "$(dirname "$0")/.."
jobs="$(nproc)"

# The plain build compiles the benchmark too, so that it keeps building.
cmake -S . -B build -DFMQUILL_WERROR=ON -DFMQUILL_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if command -v clang++-14 >/dev/null 2>&1 && [ -e /usr/lib/llvm-14/lib/libFuzzer.a ]; then
  sh fuzz/run.sh replay
else
  echo "test.sh: clang-14 with libFuzzer not installed; fuzz replay skipped"
fi

cmake -S . -B build-sanitize -DFMQUILL_SANITIZE=ON -DFMQUILL_WERROR=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
