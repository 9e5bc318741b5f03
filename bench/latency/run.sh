#!/usr/bin/env bash
# The latency benchmark, run by hand (scripts/test.sh does not run it):
#
#   bench/latency/run.sh [--build <dir>] [--no-build] [bench_latency options...]
#
# Builds bench_latency (with localbase and startup_session), makes sure stunnel is there
# for the TLS rows (scripts/setup.sh installs it), and runs it on Qt's offscreen platform. Every option after ours goes to bench_latency:
#   --rtt 0,50,150  --transport http,tls  --cases LIST  --runs N  --json  --paths
#   --no-handshake  (bench_latency --help tells more)
# The defaults measure every case at 0, 50 and 150 ms over HTTP and TLS: a few minutes.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TW_BUILD_DIR:-$root/build}"
do_build=1
args=()

die() { echo "latency: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="${2:?--build needs a folder}"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) args+=("$1"); shift ;;
  esac
done

wants_tls=1
for ((i = 0; i < ${#args[@]}; i++)); do
  if [ "${args[$i]}" = "--transport" ] && [ $((i + 1)) -lt ${#args[@]} ]; then
    case ",${args[$((i + 1))]}," in *,tls,*) wants_tls=1 ;; *) wants_tls=0 ;; esac
  fi
done

if [ "$wants_tls" -eq 1 ] && ! command -v stunnel4 >/dev/null 2>&1 && ! command -v stunnel >/dev/null 2>&1; then
  # scripts/setup.sh installs it with everything else (the build below runs it too).
  "$root/scripts/setup.sh" >&2
  command -v stunnel4 >/dev/null 2>&1 || command -v stunnel >/dev/null 2>&1 \
    || die "the TLS rows need stunnel (Debian package stunnel4; scripts/setup.sh installs it), or pass --transport http"
fi

if [ "$do_build" -eq 1 ]; then
  TW_BUILD_DIR="$build" "$root/scripts/build.sh" --target bench_latency >&2
fi
program="$build/bench/latency/bench_latency"
[ -x "$program" ] || die "missing $program (build it, or drop --no-build)"

export QT_QPA_PLATFORM=offscreen
exec "$program" "${args[@]}"
