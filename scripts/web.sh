#!/bin/sh
# The converter in the browser, packaged twice from the same sources: the
# static site in build-web/site/, and the whole page in one file,
# build-web/fmquill.html, which works opened from disk.
#
#   sh scripts/web.sh          install what is missing, build both
#   sh scripts/web.sh serve    build them, then serve the site on http://127.0.0.1:8000/
#
# AdPlug and libbinio come from Debian's own source packages, fetched with
# apt-get source through a source list of this script's own (the machine's
# apt configuration is left as it is) and kept in build-web/deps/. They
# and fmquill's core are compiled to WebAssembly by Debian's emscripten.
# The page's synthesizer, zip writer and bundler come from the npm registry
# at the versions web/package-lock.json pins.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
out=build-web
mode="${1:-build}"

sh scripts/install-deps.sh --web

# --- Debian's sources of AdPlug 2.3.3 and libbinio 1.5 ------------------------
# The versions pinned; the sources kept are those of these versions, and
# fetched again when they change.
adplug_version=2.3.3+dfsg-2
binio_version=1.5+dfsg-0.1
pinned="adplug=$adplug_version libbinio=$binio_version"
deps=$out/deps
if [ "$(cat "$deps/.unpacked" 2>/dev/null)" != "$pinned" ]; then
  rm -rf "$deps"
  mkdir -p "$deps/lists/partial" "$deps/src"
  # The suite the installed packages come from, read off the machine.
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main" >"$deps/sources.list"
  apt_private="-o Dir::Etc::SourceList=$top/$deps/sources.list -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists=$top/$deps/lists"
  # shellcheck disable=SC2086  # the options are meant to split
  apt-get $apt_private update
  # shellcheck disable=SC2086
  (cd "$deps/src" && apt-get $apt_private source $pinned)
  echo "$pinned" >"$deps/.unpacked"
fi
# apt-get source unpacks into NAME-UPSTREAM, the version without its
# Debian revision.
adplug=$top/$deps/src/adplug-${adplug_version%-*}
binio=$top/$deps/src/libbinio-${binio_version%-*}

# --- The core, compiled to WebAssembly -------------------------------------------
# Debian's emscripten runs its optimizer under node with Debian's acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Its system libraries come prebuilt in its own (frozen) cache.
emcmake cmake -S web -B "$out/core" -DCMAKE_BUILD_TYPE=Release \
  -DADPLUG_SOURCE="$adplug" -DBINIO_SOURCE="$binio" >/dev/null
cmake --build "$out/core" -j "$(nproc)"

# --- The page's packages from the npm registry ------------------------------------
mkdir -p "$out/npm"
cp web/package.json web/package-lock.json "$out/npm/"
(cd "$out/npm" && npm ci --no-audit --no-fund --loglevel=error)

# --- The page, served and in one file ------------------------------------------
# FluidSynth's build, of those js-synthesizer ships, named here only.
fluidsynth=libfluidsynth-2.4.6.js
# The version shown on the page is the project's, as CMake has it.
version=$(sed -n 's/^project(fmquill VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "web.sh: no project(fmquill VERSION ...) in CMakeLists.txt" >&2; exit 1; }
node web/package.mjs --out "$out" --core "$out/core/fmquill-core.js" --npm "$out/npm/node_modules" \
  --fluidsynth "$fluidsynth" --version "$version"
site=$out/site

if [ "$mode" = serve ]; then
  echo "web.sh: serving $site/ on http://127.0.0.1:8000/ (Ctrl-C ends it)"
  exec python3 -m http.server 8000 --bind 127.0.0.1 --directory "$site"
fi
