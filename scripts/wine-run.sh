#!/usr/bin/env bash
# Runs one Windows program under Wine: `wine-run.sh prog.exe [args...]`.
# Output goes through a temporary file and the program's exit code is passed on
# (Wine reports the low 8 bits: ExitProcess(-1) shows as 255).
set -u
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
tolv_wine_ready
out=$(mktemp "$TMPDIR/run.XXXXXX")
# Every second start is written down, so that a rising rate shows: make test
# prints how many there were.
retry_log=${TOLV_WINE_RETRY_LOG:-$tolv_root/build/logs/wine-retries.log}
note_retry() {
  mkdir -p "$(dirname "$retry_log")"
  echo "$(date -u +%Y-%m-%dT%H:%M:%SZ) $1: $2" >>"$retry_log"
}
test_binary=false
[[ "$1" == *_tests.exe ]] && test_binary=true

wine "$@" >"$out" 2>&1
rc=$?
# A test binary always prints before it runs a test. One that failed without
# a word of its own never reached its own code: under heavy load Wine has been
# seen to lose a start that way, silently or with only its own start failure
# ("Application could not be started …", "ShellExecuteEx failed: Internal error."). It is said, and that start alone
# is tried once more.
printed_nothing_of_its_own() {
  ! tr -d '\r' <"$out" | grep -Evq '^(Application could not be started|ShellExecuteEx failed|wine: )|^$'
}
if $test_binary && [ "$rc" -ne 0 ] && printed_nothing_of_its_own; then
  echo "wine-run: wine $1 exited with code $rc and printed nothing of its own; starting it once more" >&2
  note_retry "$1" "exit $rc, nothing of its own printed"
  wine "$@" >"$out" 2>&1
  rc=$?
fi
# Wine's own loader has been seen to die by a signal (SIGSEGV, code 139) as a
# test binary ended, after GoogleTest had printed that its tests passed and
# none failed. The crash is Wine's, not the test's: it is said, and the
# binary is run once more; the second run's result stands.
if $test_binary && [ "$rc" -gt 128 ] && [ "$rc" -lt 160 ] &&
   grep -q '^\[  PASSED  \]' "$out" && ! grep -q '^\[  FAILED  \]' "$out"; then
  echo "wine-run: wine died by signal $((rc - 128)) after $1 reported its tests passed; running it once more" >&2
  note_retry "$1" "signal $((rc - 128)) after its tests passed"
  wine "$@" >"$out" 2>&1
  rc=$?
fi
tr -d '\r' <"$out"
if [ "$rc" -ne 0 ] && [ ! -s "$out" ]; then
  echo "wine-run: wine $1 exited with code $rc and printed nothing" >&2
elif [ "$rc" -ne 0 ] && $test_binary && ! grep -q '^\[==========\] .* ran\.' "$out"; then
  # Ended before GoogleTest's summary: the code tells a crash from an exit.
  echo "wine-run: wine $1 ended with code $rc before its summary" >&2
fi
rm -f "$out"
exit $rc
