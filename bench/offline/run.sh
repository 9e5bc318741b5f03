#!/usr/bin/env bash
# The offline benchmark, run by hand (scripts/test.sh does not run it):
#
#   bench/offline/run.sh [--build <dir>] [--no-build] [bench_offline options...]
#
# Builds bench_offline (with localbase) and runs it: a fresh user on a private local
# backend, 200 changes made with the backend out of reach, then the backend back at a
# 50 ms round trip. Every option after ours goes to bench_offline:
#   --rtt 50  --changes 200  --new-topic-items 20  --pause-ms 50  (--help tells more)
# The replica lives in a temporary folder: TMPDIR chooses the disk its fsyncs go to.
# Well under a minute.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TW_BUILD_DIR:-$root/build}"
do_build=1
args=()

die() { echo "offline: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="${2:?--build needs a folder}"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) args+=("$1"); shift ;;
  esac
done

if [ "$do_build" -eq 1 ]; then
  TW_BUILD_DIR="$build" "$root/scripts/build.sh" --target bench_offline >&2
fi
program="$build/bench/offline/bench_offline"
[ -x "$program" ] || die "missing $program (build it, or drop --no-build)"

exec "$program" "${args[@]}"
