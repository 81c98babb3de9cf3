#!/bin/sh
# Debian's own source packages of AdPlug 2.3.3 and libbinio 1.5, the
# versions the native build links, for the builds that compile them
# themselves (the page's WebAssembly core, the Windows program):
#
#   sh scripts/debian-sources.sh [FOLDER]     (default: build-sources)
#
# Fetches them with apt-get source, through a source list of this
# script's own (the machine's apt configuration is left as it is), into
# FOLDER, unless FOLDER already holds these very versions, and leaves
# FOLDER/adplug and FOLDER/libbinio naming the unpacked trees. The
# versions are pinned here, in one place: changing one fetches anew.
# Needs dpkg-dev (scripts/install-deps.sh --web or --dist installs it).
set -eu
cd "$(dirname "$0")/.."
deps=$(realpath -m "${1:-build-sources}")
pinned="adplug=2.3.3+dfsg-2 libbinio=1.5+dfsg-0.1"

if [ "$(cat "$deps/.unpacked" 2>/dev/null || true)" != "$pinned" ]; then
  rm -rf "$deps"
  mkdir -p "$deps/lists/partial" "$deps/src"
  # The suite the installed packages come from, read off the machine.
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main" >"$deps/sources.list"
  apt_private="-o Dir::Etc::SourceList=$deps/sources.list -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists=$deps/lists"
  # shellcheck disable=SC2086  # the options and the package list are meant to split
  apt-get $apt_private update
  # shellcheck disable=SC2086
  (cd "$deps/src" && apt-get $apt_private source $pinned)
  for package in adplug libbinio; do
    tree=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*")
    ln -s "src/$(basename "$tree")" "$deps/$package"
  done
  echo "$pinned" >"$deps/.unpacked"
fi
