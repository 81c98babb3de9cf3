#!/bin/sh
# The converter in the browser: builds the static site into build-web/site/.
#
#   sh scripts/web.sh          install what is missing, build the site
#   sh scripts/web.sh serve    build it, then serve it on http://127.0.0.1:8000/
#
# AdPlug and libbinio come from Debian's own source packages, fetched with
# apt-get source through a source list of this script's own (the machine's
# apt configuration is left as it is) and kept in build-web/deps/. They
# and fmquill's core are compiled to WebAssembly by Debian's emscripten.
# The page's synthesizer and zip writer come from the npm registry at the
# versions web/package-lock.json pins.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
out=build-web
mode="${1:-build}"

sh scripts/install-deps.sh --web

# --- Debian's sources of AdPlug 2.3.3 and libbinio 1.5 ------------------------
deps=$out/deps
if [ ! -f "$deps/.unpacked" ]; then
  rm -rf "$deps"
  mkdir -p "$deps/lists/partial" "$deps/src"
  # The suite the installed packages come from, read off the machine.
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main" >"$deps/sources.list"
  apt_private="-o Dir::Etc::SourceList=$top/$deps/sources.list -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists=$top/$deps/lists"
  # shellcheck disable=SC2086  # the options are meant to split
  apt-get $apt_private update
  # shellcheck disable=SC2086
  (cd "$deps/src" && apt-get $apt_private source adplug=2.3.3+dfsg-2 libbinio=1.5+dfsg-0.1)
  touch "$deps/.unpacked"
fi
adplug=$(find "$top/$deps/src" -maxdepth 1 -type d -name 'adplug-2.3.3*' | head -n 1)
binio=$(find "$top/$deps/src" -maxdepth 1 -type d -name 'libbinio-1.5*' | head -n 1)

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

site=$out/site
rm -rf "$site"
mkdir -p "$site/vendor"
cp web/index.html web/app.js web/worker.js web/style.css "$site/"
cp "$out/core/fmquill-core.js" "$site/"
cp "$out/npm/node_modules/js-synthesizer/externals/libfluidsynth-2.4.6.js" \
  "$out/npm/node_modules/js-synthesizer/dist/js-synthesizer.min.js" \
  "$out/npm/node_modules/jszip/dist/jszip.min.js" \
  "$out/npm/node_modules/js-synthesizer/externals/LICENSE.fluidsynth.txt" "$site/vendor/"
echo "web.sh: site in $site/ ($(du -sb "$site" | cut -f1) bytes)"

if [ "$mode" = serve ]; then
  echo "web.sh: serving $site/ on http://127.0.0.1:8000/ (Ctrl-C ends it)"
  exec python3 -m http.server 8000 --bind 127.0.0.1 --directory "$site"
fi
