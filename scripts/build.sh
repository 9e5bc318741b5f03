#!/usr/bin/env bash
# Configures (once) and builds the project into build/ (or $TW_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TW_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
  extra=()
  # Warnings are errors only where asked: TW_WERROR=1 scripts/build.sh
  [ "${TW_WERROR:-}" = "1" ] && extra+=(-DTRAILWRIGHT_WERROR=ON)
  cmake -S "$root" -B "$build" -G Ninja "${extra[@]}"
fi
cmake --build "$build" -j"$(nproc)" "$@"
