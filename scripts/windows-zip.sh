#!/bin/sh
# The Windows download, build-win/fmquill-VERSION-windows-x64.zip: one
# folder holding fmquill.exe (scripts/windows.sh), README.txt (how to use
# it, in Chinese, with its usage text, then the project's README),
# LICENSE.txt, NOTICE.txt and the copyright files of what the program
# bundles, and in source/ what lets a user rebuild and relink it: the
# project's sources (the files git tracks, as they are in the working
# tree) and Debian's source packages of AdPlug and libbinio.
#
#   sh scripts/windows-zip.sh
#
# Text files get CR LF line ends, the Chinese ones a byte-order mark, for
# Notepad; every file is dated as the last commit, so that the same
# sources give the same zip.
set -eu
cd "$(dirname "$0")/.."
sh scripts/windows.sh
version=$(sh scripts/version.sh)
epoch=$(git log -1 --format=%ct)
sources=build-sources/src
adplug=$(basename "$sources"/adplug_*.dsc .dsc | sed 's/^adplug_//')
binio=$(basename "$sources"/libbinio_*.dsc .dsc | sed 's/^libbinio_//')
if [ -n "$(git status --porcelain)" ]; then
  echo "windows-zip.sh: the working tree has changes; source/ holds the tracked files as they are now" >&2
fi

name=fmquill-$version-windows-x64
stage=build-win/zip
top=$stage/$name
rm -rf "$stage"
mkdir -p "$top/licenses" "$top/source"
cp build-win/fmquill.exe "$top/"

crlf() { sed 's/$/\r/'; }
bom() { printf '\357\273\277'; }
fill() {
  sed -e "s/@VERSION@/$version/g" -e "s/@ADPLUG@/$adplug/g" -e "s/@BINIO@/$binio/g" "$1"
}

# The usage text as the program prints it, run under wine, named as a
# user starts it.
wine_prefix=$(mktemp -d)
usage=$(cd "$top" && WINEPREFIX=$wine_prefix/wine WINEDEBUG=-all wine fmquill.exe -h </dev/null 2>/dev/null |
  sed 's/^  [^ ]*fmquill\.exe /  fmquill.exe /')
WINEPREFIX=$wine_prefix/wine wineserver -k 2>/dev/null || true
rm -rf "$wine_prefix"
case "$usage" in
  *"fmquill.exe <"*) ;;
  *) echo "windows-zip.sh: no usage text from fmquill.exe under wine" >&2; exit 1 ;;
esac
{
  bom
  fill port/windows/README.txt | awk -v usage="$usage" '$0 == "@USAGE@" { print usage; next } { print }'
  echo "------------------------------------------------------------------------"
  echo
  cat README.md
} | crlf >"$top/README.txt"
{
  bom
  fill port/windows/NOTICE.txt
} | crlf >"$top/NOTICE.txt"
crlf <LICENSE >"$top/LICENSE.txt"
crlf <build-sources/adplug/debian/copyright >"$top/licenses/adplug-copyright.txt"
crlf <build-sources/libbinio/debian/copyright >"$top/licenses/libbinio-copyright.txt"
crlf </usr/share/doc/mingw-w64-x86-64-dev/copyright >"$top/licenses/mingw-w64-copyright.txt"
crlf </usr/share/doc/gcc-mingw-w64-base/copyright >"$top/licenses/gcc-copyright.txt"

git ls-files -z | tar --null -T - --sort=name --mtime="@$epoch" --owner=0 --group=0 \
  --numeric-owner --transform "s|^|fmquill-$version/|" -cf - | gzip -9n >"$top/source/fmquill-$version.tar.gz"
for package in "adplug_$adplug" "libbinio_$binio"; do
  cp "$sources/$package.dsc" "$top/source/"
  for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* //p' "$sources/$package.dsc"); do
    cp "$sources/$file" "$top/source/"
  done
done

find "$stage" -exec touch -h -d "@$epoch" {} +
zip=build-win/$name.zip
rm -f "$zip"
(cd "$stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -9 -@ "../$name.zip")
echo "windows-zip.sh: $zip ($(stat -c %s "$zip") bytes)"
