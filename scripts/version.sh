#!/bin/sh
# Prints the project's version, the one fmquill --version prints: the top
# CMakeLists.txt's project(fmquill VERSION ...). Every script that names
# the version reads it here:
#
#   version=$(sh scripts/version.sh)
set -eu
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(fmquill VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
  echo "version.sh: no project(fmquill VERSION ...) in CMakeLists.txt" >&2
  exit 1
fi
echo "$version"
