#!/bin/sh
# The source folders are layers, each including only those below it:
#
#   io < chip < capture < midi < sf2 < rix < convert < app < main.cpp
#
# Prints every include that points up (or sideways into a layer not
# below) and fails if there is one; checks too that the core, every layer
# below app, never prints.
set -eu
cd "$(dirname "$0")/../src"
layers="io chip capture midi sf2 rix convert app"
rank() {
  i=0
  for l in $layers; do
    [ "$l" = "$1" ] && { echo $i; return; }
    i=$((i + 1))
  done
  echo 99
}
bad=0
for layer in $layers; do
  own=$(rank "$layer")
  for file in "$layer"/*; do
    for inc in $(sed -n 's/^#include "\([a-z0-9_]*\)\/.*"$/\1/p' "$file"); do
      if [ "$(rank "$inc")" -gt "$own" ]; then
        echo "layers: $file includes $inc, a layer above $layer"
        bad=1
      fi
    done
    if [ "$layer" != app ] && grep -n -E '\b(printf|fprintf|fputs|puts|std::cout|std::cerr|stderr|stdout)\b' "$file" |
      grep -v -E '^\s*[0-9]+:\s*//' | grep -v snprintf >/dev/null; then
      echo "layers: $file prints, but only app/ may"
      bad=1
    fi
  done
done
# Includes without a folder are only for main.cpp's neighbours: none.
if grep -l -E '^#include "[a-z_]+\.h"' */* >/dev/null 2>&1; then
  echo "layers: an include without its layer's folder:"
  grep -n -E '^#include "[a-z_]+\.h"' */*
  bad=1
fi
exit $bad
