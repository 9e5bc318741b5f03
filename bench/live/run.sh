#!/usr/bin/env bash
# The live benchmark, run by hand (scripts/test.sh does not run it):
#
#   bench/live/run.sh [--build <dir>] [--no-build] [bench_live options...]
#
# Builds bench_live (with localbase) and runs it once per round trip (0, 50 and 150 ms,
# each on a private local backend behind the delay proxy, so that every connection has
# that round trip): 50 ticks made by the account's other device, each timed until the
# roadmap card on this device painted it; then 1 000 items the other device adds, changes
# and partly deletes while this one is away, until this one shows them after joining
# again; after the 50 ms run, 60 s of a subscribed window with nothing happening.
# Options after ours go to bench_live:
#   --ticks 50  --idle-seconds 60  --catch-up 1000  (--help tells more)
# About two minutes.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TW_BUILD_DIR:-$root/build}"
do_build=1
args=()

die() { echo "live: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="${2:?--build needs a folder}"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) args+=("$1"); shift ;;
  esac
done

if [ "$do_build" -eq 1 ]; then
  TW_BUILD_DIR="$build" "$root/scripts/build.sh" --target bench_live >&2
fi
program="$build/bench/live/bench_live"
[ -x "$program" ] || die "missing $program (build it, or drop --no-build)"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
idle_rows="$(mktemp)"
trap 'rm -f "$idle_rows"' EXIT
echo "A tick on the other device until its paint here"
echo
echo "| round trip | median | p95 | the other device's request (median) | target: p95 < 2 x RTT + 100 ms | catch-up after 1 000 items added, changed and a tenth deleted while away |"
echo "|---|---|---|---|---|---|"
status=0
for rtt in 0 50 150; do
  idle=0
  [ "$rtt" -eq 50 ] && idle=60
  "$program" --rtt "$rtt" --idle-seconds "$idle" "${args[@]}" | while IFS= read -r line; do
    case "$line" in
      IDLE*) echo "${line#IDLE }" >> "$idle_rows" ;;
      *) echo "$line" ;;
    esac
  done || status=1
done
echo
echo "A subscribed window with nothing happening (its UI thread, which runs the channel)"
echo
echo "| for | CPU time | wake-ups | heartbeats due | bytes in / out |"
echo "|---|---|---|---|---|"
sed 's/^/| /' "$idle_rows"
exit "$status"
