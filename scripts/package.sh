#!/usr/bin/env bash
# Builds the Debian package: a Release build of the program and the local backend in
# build/release (its own folder, so it never disturbs the test build), packed by CPack
# into build/trailwright_<version>_<arch>.deb. Install it with
#   apt install ./build/trailwright_*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${TW_PACKAGE_DIR:-$root/build}"
release="$out/release"
"$root/scripts/setup.sh"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTRAILWRIGHT_BUILD_TESTS=OFF -DTRAILWRIGHT_BUILD_BENCH=OFF >/dev/null
cmake --build "$release" -j"$(nproc)"
(cd "$release" && rm -f trailwright_*.deb && cpack -G DEB >/dev/null)
rm -f "$out"/trailwright_*.deb
mv "$release"/trailwright_*.deb "$out/"
ls "$out"/trailwright_*.deb
