#!/usr/bin/env bash
# Builds everything and runs every test. Exits non-zero when a test fails.
#
#   scripts/test.sh [ctest arguments]
#   scripts/test.sh --sanitize [ctest arguments]
#
# The build is build/ (or $TW_BUILD_DIR). --sanitize builds with AddressSanitizer and
# UndefinedBehaviorSanitizer into a folder of its own beside it (build-sanitize/, or
# $TW_BUILD_DIR-sanitize) and runs the suite there: any memory error, undefined
# behaviour or leak fails the test it happens in, and the local backend's servers are
# checked in their logs afterwards. tests/sanitize/lsan.supp lists the leaks inside
# system libraries that are not ours to fix. It is run by hand, not by .ci/run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TW_BUILD_DIR:-$root/build}"

sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
  build="$build-sanitize"
  export TW_BUILD_DIR="$build" TW_SANITIZE=1
  # halt_on_error: the first error ends the program, so a test cannot pass over it.
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:check_initialization_order=1"
  export LSAN_OPTIONS="suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
fi

"$root/scripts/build.sh"
cd "$build"
status=0
ctest -j2 --output-on-failure --timeout 600 "$@" || status=$?

if [ "$sanitize" -eq 1 ]; then
  # The local backend's servers run detached and write to their logs, not to a test's
  # output: a finding there fails the run too.
  for log in "$build"/localbase-*/server.log; do
    [ -f "$log" ] || continue
    if grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:" "$log"; then
      echo "test.sh: the sanitizers found a fault in the local backend's server ($log):" >&2
      grep -E -A 30 "ERROR: (Address|Leak)Sanitizer|runtime error:" "$log" >&2
      status=1
    fi
  done
fi
exit "$status"
