#!/bin/sh
# Everything a user downloads, built from this checkout into dist/:
#
#   dist/fmquill.html                      the page in one file (scripts/web.sh)
#   dist/fmquill-VERSION-windows-x64.zip   the Windows program (scripts/windows-zip.sh)
#   dist/fmquill_VERSION_ARCH.deb          the Debian package (scripts/deb.sh)
#   dist/SHA256SUMS, dist/README.txt       their checksums, and which is for whom
#
#   sh scripts/dist.sh
#
# VERSION is the top CMakeLists.txt's project() version, the one that
# fmquill --version prints. dist/ is made anew, and only once every
# artifact is there.
set -eu
cd "$(dirname "$0")/.."
version=$(sh scripts/version.sh)
arch=$(dpkg --print-architecture)
zip=fmquill-$version-windows-x64.zip
deb=fmquill_${version}_$arch.deb

sh scripts/install-deps.sh --web --dist
sh scripts/windows-zip.sh
sh scripts/deb.sh
sh scripts/web.sh
if [ ! -f build-web/fmquill.html ]; then
  echo "dist.sh: scripts/web.sh made no build-web/fmquill.html, the page in one file; dist/ not made" >&2
  exit 1
fi

rm -rf dist
mkdir dist
cp build-web/fmquill.html dist/
cp "build-win/$zip" dist/
cp "build-deb/$deb" dist/
cat >dist/README.txt <<TEXT
fmquill $version: RIX songs (the music of 《大富翁 2》) to MIDI files
fmquill $version：把《大富翁 2》的 RIX 音樂轉成 MIDI 檔

fmquill.html
  For everyone, on any system, phones too: open it in a browser. It
  converts and plays the songs right there, offline; nothing is uploaded.
  給所有人，任何系統（手機也可以）：用瀏覽器打開，就在網頁裡轉換、播放，
  不必連網，檔案不會上傳。

$zip
  For Windows 10 and later, 64-bit: unzip it, then drop a .RIX file or a
  folder on fmquill.exe, or run it in a console. Its README.txt says more.
  給 Windows 10 以上（64 位元）：解壓縮後，把 .RIX 檔或資料夾拖到
  fmquill.exe 上，或在命令提示字元裡執行；詳見其中的 README.txt。

$deb
  For Debian 12 and Ubuntu: sudo apt install ./$deb
  then fmquill and man fmquill.
  給 Debian 12 與 Ubuntu：sudo apt install ./$deb ，
  然後執行 fmquill，說明見 man fmquill。

SHA256SUMS
  The files' SHA-256 checksums: sha256sum -c SHA256SUMS
  各檔案的 SHA-256 檢查碼。

fmquill is free software under the GNU LGPL 2.1 or later; each file
carries the notices of the software it contains. The Windows zip holds
the complete source to rebuild and relink its program.
fmquill 是自由軟體，以 GNU LGPL 2.1 或更新版本授權。
TEXT
(cd dist && sha256sum fmquill.html "$zip" "$deb" README.txt >SHA256SUMS)
echo "dist.sh: dist/:"
(cd dist && ls -l)
