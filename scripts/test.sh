#!/bin/sh
# Checks that every C++ file of ours is laid out as .clang-format says,
# then builds fmquill and runs the whole test suite twice: once plainly (in
# build-test/) and once under AddressSanitizer and UndefinedBehaviorSanitizer
# (in build-sanitize/), both with warnings as errors. Where clang and
# libFuzzer are installed, it also builds the fuzz target and replays the
# seed corpus and every input that once broke something. It keeps folders
# of its own and sets every option it relies on, so the quick start's
# build/ and this one never meet. Where mingw-w64 and wine are installed,
# it builds the Windows program and holds it to the native binary; where
# lintian is, the Debian package too.
set -eu
cd "$(dirname "$0")/.."
jobs="$(nproc)"

# The layout: clang-format 14, Debian 12's, since each version lays some
# lines out differently.
if command -v clang-format-14 >/dev/null 2>&1; then
  find src tests bench fuzz web port tools -maxdepth 2 \( -name '*.cpp' -o -name '*.h' \) | sort |
    xargs clang-format-14 --dry-run -Werror
else
  echo "test.sh: clang-format-14 not installed; the layout check skipped (scripts/install-deps.sh installs it)"
fi

# Configures folder $1 with the sanitizers $2 (ON or OFF) and the
# benchmark $3, builds it with warnings as errors and runs the suite there.
suite() {
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFMQUILL_WERROR=ON \
    -DFMQUILL_SANITIZE="$2" -DFMQUILL_TESTS=ON -DFMQUILL_BENCH="$3"
  cmake --build "$1" -j "$jobs"
  ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

# The plain build compiles the benchmark too, so that it keeps building.
suite build-test OFF ON

if command -v clang++-14 >/dev/null 2>&1 && [ -e /usr/lib/llvm-14/lib/libFuzzer.a ]; then
  sh fuzz/run.sh replay
else
  echo "test.sh: clang-14 with libFuzzer not installed; fuzz replay skipped"
fi

# The page: the WebAssembly core under node, the served page and the
# one-file page in headless Chromium, the one-file page in Firefox,
# against this build's binary.
if command -v emcc >/dev/null 2>&1 && command -v node >/dev/null 2>&1 &&
  command -v chromedriver >/dev/null 2>&1 && command -v chromium >/dev/null 2>&1 &&
  command -v firefox-esr >/dev/null 2>&1 &&
  /usr/bin/python3 -c "import selenium" >/dev/null 2>&1; then
  sh tests/web/run.sh build-test
else
  echo "test.sh: emscripten, node, Chromium, its driver, Firefox or Debian's Selenium not installed; the page's tests skipped (scripts/install-deps.sh --web installs them)"
fi

# The Windows program under wine, and the Debian package, against this
# build's binary.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 && command -v wine >/dev/null 2>&1 &&
  command -v dpkg-source >/dev/null 2>&1; then
  sh tests/windows/run.sh build-test
else
  echo "test.sh: mingw-w64, wine or dpkg-dev not installed; the Windows program's tests skipped (scripts/install-deps.sh --dist installs them)"
fi

if command -v lintian >/dev/null 2>&1 && command -v dpkg-shlibdeps >/dev/null 2>&1; then
  sh tests/deb/run.sh build-test
else
  echo "test.sh: lintian or dpkg-dev not installed; the Debian package's tests skipped (scripts/install-deps.sh --dist installs them)"
fi

suite build-sanitize ON OFF
