#!/usr/bin/env bash
# Configures and builds the project into build/ (or $TW_BUILD_DIR).
#
#   TW_WERROR=1    warnings are errors (CI)
#   TW_SANITIZE=1  an AddressSanitizer + UndefinedBehaviorSanitizer build
#
# The build folder is configured again whenever these settings differ from the ones it
# was configured with, so a setting given to an existing folder is never ignored.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TW_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
# shellcheck source=scripts/require.sh
. "$root/scripts/require.sh"
require_program cmake cmake
require_program ninja ninja-build
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

settings=(-G Ninja
          "-DTRAILWRIGHT_WERROR=$([ "${TW_WERROR:-}" = "1" ] && echo ON || echo OFF)"
          "-DTRAILWRIGHT_SANITIZE=$([ "${TW_SANITIZE:-}" = "1" ] && echo ON || echo OFF)")
stamp="$build/.tw-configure-settings"
wanted="$(printf '%s\n' "${settings[@]}")"
if [ ! -f "$build/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
  cmake -S "$root" -B "$build" "${settings[@]}"
  printf '%s\n' "$wanted" > "$stamp"
fi
cmake --build "$build" -j"$(nproc)" "$@"
