#!/bin/sh
# The Debian package, build-deb/fmquill_VERSION_ARCH.deb: the program,
# linked with Debian's AdPlug and libbinio, its man page, the README, the
# changelog and the copyright file in Debian's machine-readable format
# (port/debian/), built with Debian's own compiler flags and dpkg-deb:
#
#   sh scripts/deb.sh
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh --dist
version=$(sh scripts/version.sh)
logged=$(sed -n '1s/^fmquill (\([^)]*\)).*/\1/p' port/debian/changelog)
if [ "$logged" != "$version" ]; then
  echo "deb.sh: port/debian/changelog's first entry is $logged, the project is $version" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)

# Debian's flags, all its hardening among them, and build type None, as
# its own packaging tools build a CMake project.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DFMQUILL_WERROR=OFF -DFMQUILL_SANITIZE=OFF -DFMQUILL_TESTS=OFF -DFMQUILL_BENCH=OFF >/dev/null
cmake --build build-deb -j "$(nproc)" --target fmquill

root=build-deb/root
rm -rf "$root"
DESTDIR=$root cmake --install build-deb >/dev/null
# Stripped as Debian's dh_strip does.
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root/usr/bin/fmquill"
doc=$root/usr/share/doc/fmquill
mkdir -p "$doc"
gzip -9n "$root/usr/share/man/man1/fmquill.1"
cp port/debian/copyright "$doc/copyright"
cp README.md "$doc/README.md"
gzip -9n <port/debian/changelog >"$doc/changelog.gz"

# The libraries' packages, with the versions the program needs, as
# dpkg-shlibdeps reads them off the installed libraries.
mkdir -p build-deb/shlibs/debian
: >build-deb/shlibs/debian/control
depends=$(cd build-deb/shlibs && dpkg-shlibdeps -O "../root/usr/bin/fmquill" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
mkdir -p "$root/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
  -e "s/@DEPENDS@/$depends/" port/debian/control >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -exec md5sum {} + | sort -k 2) >"$root/DEBIAN/md5sums"
# The files dated as the last commit, so that the same sources give the
# same package.
epoch=$(git log -1 --format=%ct 2>/dev/null || date +%s)
find "$root" -exec touch -h -d "@$epoch" {} +
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/fmquill"
deb=build-deb/fmquill_${version}_$arch.deb
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "deb.sh: $deb ($(stat -c %s "$deb") bytes)"
