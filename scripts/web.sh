#!/bin/sh
# The converter in the browser, packaged twice from the same sources: the
# static site in build-web/site/, and the whole page in one file,
# build-web/fmquill.html, which works opened from disk.
#
#   sh scripts/web.sh          install what is missing, build both
#   sh scripts/web.sh serve    build them, then serve the site on http://127.0.0.1:8000/
#
# AdPlug and libbinio come from Debian's own source packages, fetched by
# scripts/debian-sources.sh into build-sources/ (the versions pinned
# there, fetched again when they change). They and fmquill's core are
# compiled to WebAssembly by Debian's emscripten. The page's synthesizer,
# zip writer and bundler come from the npm registry at the versions
# web/package-lock.json pins.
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

# The version the page shows (package.mjs puts it in the page and its
# notices) is the project's, the one fmquill --version prints.
version=$(sh scripts/version.sh)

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
node web/package.mjs --out "$out" --core "$out/core/fmquill-core.js" --npm "$out/npm/node_modules" \
  --fluidsynth "$fluidsynth" --version "$version"
site=$out/site

if [ "$mode" = serve ]; then
  echo "web.sh: serving $site/ on http://127.0.0.1:8000/ (Ctrl-C ends it)"
  exec python3 -m http.server 8000 --bind 127.0.0.1 --directory "$site"
fi
