#!/usr/bin/env bash
# Installs what is missing, builds a Release tree with Debian's hardening flags and writes the
# Debian package under build/package/. Its last line of output is the package's path. With
# LUMO_WERROR=ON (scripts/test.sh sets it) a compiler warning fails the build: at -O3 GCC inlines
# more than the quick check's -O2 and warns of what it finds there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
tree="$root/build/package-tree"

export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DLUMO_BUILD_TESTS=OFF -DLUMO_BUILD_BENCH=OFF -DLUMO_WERROR="${LUMO_WERROR:-OFF}" >/dev/null
cmake --build "$tree" -j "$(nproc)"
rm -f "$root"/build/package/lumo_*.deb
(cd "$tree" && cpack -G DEB >/dev/null)
ls "$root"/build/package/lumo_*.deb
