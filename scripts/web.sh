#!/bin/sh
# The converter in the browser: builds the static site into build-web/site/.
#
#   sh scripts/web.sh          install what is missing, build the site
#   sh scripts/web.sh serve    build it, then serve it on http://127.0.0.1:8000/
#
# AdPlug and libbinio come from Debian's own source packages, fetched by
# scripts/debian-sources.sh into build-sources/. They and fmquill's core
# are compiled to WebAssembly by Debian's emscripten.
# The page's synthesizer and zip writer come from the npm registry at the
# versions web/package-lock.json pins.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
out=build-web
mode="${1:-build}"

sh scripts/install-deps.sh --web

# --- Debian's sources of AdPlug 2.3.3 and libbinio 1.5 ------------------------
sh scripts/debian-sources.sh
adplug=$top/build-sources/adplug
binio=$top/build-sources/libbinio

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
