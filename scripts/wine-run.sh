#!/usr/bin/env bash
# Runs one Windows program under Wine: `wine-run.sh prog.exe [args...]`.
# Output goes through a temporary file and the program's exit code is passed on
# (Wine reports the low 8 bits: ExitProcess(-1) shows as 255).
set -u
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
tolv_wine_ready
out=$(mktemp "$TMPDIR/run.XXXXXX")
wine "$@" >"$out" 2>&1
rc=$?
tr -d '\r' <"$out"
rm -f "$out"
exit $rc
