#!/usr/bin/env bash
# Start-up measurement, run by hand (scripts/test.sh only builds its programs):
#
#   bench/startup.sh [--build <dir>] [--runs N] [--no-build] [--snapshot-build <dir>]
#
# Starts a private local backend, then starts each case N times (default 5, after one
# warm-up start that is not counted) on Qt's offscreen platform, with
# TRAILWRIGHT_QUIT_AFTER_FIRST_WINDOW=1 so that the program prints the milliseconds from
# process start to its first window shown and painted, and exits. Peak memory is the
# "Maximum resident set size" of /usr/bin/time -v. The cases:
#   empty window     an empty Qt Widgets window (bench/startup_floor): the floor
#   sign-in dialog   the app with nobody signed in
#   main window      the app with a stored session of an account holding the starter topic
#   main window, replica
#                    the app with a stored session of a larger account (the starter topic
#                    and 4 topics of 500 items between them) whose replica an earlier run
#                    filled: the window starts from it before the backend answers
#   main window, snapshot
#                    the same with the last version that started from a snapshot file
#                    instead (only with --snapshot-build: a build folder of that version,
#                    made from the parent of the commit that wired the replica in, e.g.
#                      git archive 7450dad^ | tar -x -C /tmp/tw-snapshot-start
#                      cmake -S /tmp/tw-snapshot-start -B /tmp/tw-snapshot-start/build -G Ninja
#                      cmake --build /tmp/tw-snapshot-start/build --target trailwright
#                    ), measured in the same run against the same backend, its starts
#                    taking turns with the replica case's
# Prints one table of medians. The update check at start-up goes to the local backend
# (which answers 404), so nothing reaches the internet. Each case has its own HOME and XDG
# folders, each start its own runtime folder: a Trailwright already running never takes
# a start over.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TW_BUILD_DIR:-$root/build}"
runs=5
do_build=1
snapshot_build=""
# The larger account of the replica and snapshot cases, besides the starter topic.
large_topics=4
large_items=500

die() { echo "startup: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="${2:?--build needs a folder}"; shift 2 ;;
    --runs) runs="${2:?--runs needs a number}"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --snapshot-build) snapshot_build="${2:?--snapshot-build needs a folder}"; shift 2 ;;
    -h|--help) sed -n '2,29p' "$0"; exit 0 ;;
    *) die "unknown argument: $1" ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || die "--runs needs a positive number"
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (scripts/setup.sh installs the package 'time')"
build="$(mkdir -p "$build" && cd "$build" && pwd)"

if [ "$do_build" -eq 1 ]; then
  TW_BUILD_DIR="$build" "$root/scripts/build.sh" --target trailwright localbase startup_floor startup_session >&2
fi
app="$build/src/app/trailwright"
floor="$build/bench/startup_floor"
session_helper="$build/bench/startup_session"
server="$build/backend/localbase/localbase"
for program in "$app" "$floor" "$session_helper" "$server"; do
  [ -x "$program" ] || die "missing $program (build it, or drop --no-build)"
done
snapshot_app=""
if [ -n "$snapshot_build" ]; then
  snapshot_app="$snapshot_build/src/app/trailwright"
  [ -x "$snapshot_app" ] || die "missing $snapshot_app (build the snapshot version's trailwright there)"
fi

work="$(mktemp -d /tmp/trailwright-startup.XXXXXX)"
cleanup() {
  # destroy also removes the cluster where the script keeps it outside the data folder.
  "$root/scripts/localbase.sh" destroy --data "$work/localbase" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "startup: starting the local backend" >&2
"$root/scripts/localbase.sh" start --data "$work/localbase" --server "$server" \
    --env-file "$work/backend.env" >/dev/null
set -a
# shellcheck disable=SC1091
. "$work/backend.env"
set +a

export QT_QPA_PLATFORM=offscreen
export TRAILWRIGHT_UPDATE_ENDPOINT="$SUPABASE_URL/startup-bench/no-update"
unset TRAILWRIGHT_QUIT_AFTER_FIRST_WINDOW
# The desktop's session bus stays reachable when its address came from the runtime
# folder, which each start below replaces with its own.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -S "$XDG_RUNTIME_DIR/bus" ]; then
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
fi

# Runs a command with HOME and every XDG folder under the given home, whatever the
# caller has set: nothing a start keeps reaches the caller's own folders.
with_home() {
  local home="$1"
  shift
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" "$@"
}

mkdir -p "$work/home-empty" "$work/home-signin" "$work/home-session" "$work/home-replica" "$work/home-snapshot"
# Signs a new account up with a stored session in the home; extra arguments: topics and
# items of the account besides the starter topic.
prepare_session() {
  local home="$1"
  shift
  (cd "$work" && with_home "$home" "$session_helper" \
      "startup-$(date +%s)-$RANDOM@example.com" "startup-bench-password" "$@") \
    || die "could not prepare the stored session"
  [ -s "$home/.config/trailwright/session.json" ] || die "no session file after sign-up"
}
echo "startup: signing users up for the stored sessions" >&2
prepare_session "$work/home-session"
prepare_session "$work/home-replica" "$large_topics" "$large_items"
[ -z "$snapshot_app" ] || prepare_session "$work/home-snapshot" "$large_topics" "$large_items"

# Runs the program once in the home until what it keeps of the account (the files under
# `kept`) has stopped growing for a second, then ends it as the desktop would (SIGTERM):
# the next start has the account's rows on the device.
fill_home() {
  local home="$1" program="$2" kept="$3" runtime pid size last="" steady=0 i
  runtime="$(mktemp -d "$work/runtime.XXXXXX")"
  # exec: the signal below is for the program itself, not a shell around it.
  (cd "$work" && exec env XDG_RUNTIME_DIR="$runtime" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
     XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
     "$program" >/dev/null 2>"$work/fill.txt") &
  pid=$!
  for ((i = 0; i < 600 && steady < 10; i++)); do
    sleep 0.1
    size="$(du -sb "$kept" 2>/dev/null | cut -f1)" || size=""
    if [ -n "$size" ] && [ "$size" = "$last" ]; then steady=$((steady + 1)); else steady=0; fi
    last="$size"
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
  rm -rf "$runtime"
  [ "$steady" -ge 10 ] || { cat "$work/fill.txt" >&2; die "$program kept nothing of the account in $kept"; }
}

# One start: prints "<ms> <peak kB> <first window title>". Each start has a runtime folder
# of its own (owner-only, as mktemp makes it), so a Trailwright already running, the
# user's or a test's, never holds the one-program-per-user lock there: a start that met
# one would hand over to it and exit without a window.
start_once() {
  local home="$1" program="$2" out rc ms title kb runtime
  runtime="$(mktemp -d "$work/runtime.XXXXXX")"
  out="$(cd "$work" && XDG_RUNTIME_DIR="$runtime" TRAILWRIGHT_QUIT_AFTER_FIRST_WINDOW=1 with_home "$home" \
           timeout 120 /usr/bin/time -v -o "$work/time.txt" "$program" 2>"$work/stderr.txt")" && rc=0 || rc=$?
  rm -rf "$runtime"
  if [ "$rc" -ne 0 ]; then
    cat "$work/stderr.txt" >&2
    die "$program exited with status $rc"
  fi
  ms="$(sed -n 's/^first window after \(-\{0,1\}[0-9]*\) ms: .*/\1/p' <<<"$out" | head -n 1)"
  title="$(sed -n 's/^first window after -\{0,1\}[0-9]* ms: //p' <<<"$out" | head -n 1)"
  kb="$(sed -n 's/.*Maximum resident set size (kbytes): *\([0-9]*\).*/\1/p' "$work/time.txt")"
  [ -n "$ms" ] && [ "$ms" -ge 0 ] || die "$program printed no first-window time: $out"
  [ -n "$kb" ] || die "no peak memory from /usr/bin/time for $program"
  printf '%s %s %s\n' "$ms" "$kb" "$title"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Appends the row of one case's samples (a file of start_once lines) to $work/table and
# sets case_title.
add_row() {
  local label="$1" samples="$2" ms_median kb_median
  case_title="$(head -n 1 "$samples" | cut -d' ' -f3-)"
  ms_median="$(cut -d' ' -f1 "$samples" | median)"
  kb_median="$(cut -d' ' -f2 "$samples" | median)"
  awk -v label="$label" -v runs="$runs" -v ms="$ms_median" -v kb="$kb_median" \
    'BEGIN { printf "%-52s %8s %12s %15.1f\n", label, runs, ms, kb / 1024 }' >>"$work/table"
}

# Runs one case: a warm-up start, then $runs counted ones. Sets case_title and appends a
# table row to $work/table.
run_case() {
  local label="$1" home="$2" program="$3" i line
  : >"$work/samples"
  echo "startup: $label" >&2
  start_once "$home" "$program" >/dev/null
  for ((i = 1; i <= runs; i++)); do
    line="$(start_once "$home" "$program")"
    echo "startup:   run $i: $line" >&2
    echo "$line" >>"$work/samples"
  done
  add_row "$label" "$work/samples"
}

# Runs two cases turn about, a warm-up start of each first, so that both meet the same
# load on a busy machine; appends both rows, sets the titles case_title (the second) and
# first_title.
run_pair() {
  local label_a="$1" home_a="$2" program_a="$3" label_b="$4" home_b="$5" program_b="$6" i line
  : >"$work/samples-a"
  : >"$work/samples-b"
  echo "startup: $label_a, turn about with $label_b" >&2
  start_once "$home_a" "$program_a" >/dev/null
  start_once "$home_b" "$program_b" >/dev/null
  for ((i = 1; i <= runs; i++)); do
    line="$(start_once "$home_a" "$program_a")"
    echo "startup:   run $i (a): $line" >&2
    echo "$line" >>"$work/samples-a"
    line="$(start_once "$home_b" "$program_b")"
    echo "startup:   run $i (b): $line" >&2
    echo "$line" >>"$work/samples-b"
  done
  add_row "$label_a" "$work/samples-a"
  first_title="$case_title"
  add_row "$label_b" "$work/samples-b"
}

: >"$work/table"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
run_case "empty Qt Widgets window" "$work/home-empty" "$floor"
run_case "sign-in dialog (no session)" "$work/home-signin" "$app"
signin_title="$case_title"
run_case "main window (stored session)" "$work/home-session" "$app"
# A refused session would have shown the sign-in dialog again and measured the wrong thing.
[ "$case_title" != "$signin_title" ] || die "the stored-session case showed the sign-in dialog"
[ -s "$work/home-session/.config/trailwright/session.json" ] || die "the stored session was dropped"
large_label="starter topic + $large_topics of $large_items items"
echo "startup: filling the replica of the larger account" >&2
fill_home "$work/home-replica" "$app" "$work/home-replica/.local/share/trailwright/replica"
if [ -n "$snapshot_app" ]; then
  echo "startup: filling the snapshot of the larger account" >&2
  fill_home "$work/home-snapshot" "$snapshot_app" "$work/home-snapshot/.local/share/trailwright/snapshot.bin"
  run_pair "main window, replica ($large_label)" "$work/home-replica" "$app" \
    "main window, snapshot ($large_label)" "$work/home-snapshot" "$snapshot_app"
  [ "$first_title" != "$signin_title" ] || die "the replica case showed the sign-in dialog"
  [ "$case_title" != "$signin_title" ] || die "the snapshot case showed the sign-in dialog"
else
  run_case "main window, replica ($large_label)" "$work/home-replica" "$app"
  [ "$case_title" != "$signin_title" ] || die "the replica case showed the sign-in dialog"
fi

cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo
echo "Start-up to first window, medians of $runs runs each (after one warm-up run)"
echo "machine: $(nproc) cores${cpu:+, $cpu}; load average before: $load_before; Qt platform: offscreen"
printf '%-52s %8s %12s %15s\n' "case" "runs" "ms to window" "peak RSS (MB)"
cat "$work/table"
