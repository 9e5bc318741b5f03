#!/usr/bin/env bash
# Builds everything and runs every test. Exits non-zero when a test fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TW_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh"
cd "$build"
ctest -j2 --output-on-failure --timeout 600 "$@"
