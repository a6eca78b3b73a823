#!/usr/bin/env bash
# clang-tidy (.clang-tidy: bugprone, performance, cert) over every product
# source of the host tree, from build/host's compile commands. Prints each
# finding and their count; exits non-zero when there is any.
set -u -o pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
db=build/host
[ -f "$db/compile_commands.json" ] || { echo "tidy: no $db/compile_commands.json (make host first)"; exit 2; }
log=build/logs/clang-tidy-output.log  # not tidy.log: make test keeps its own log of this script there
mkdir -p build/logs
run-clang-tidy -p "$db" -j "$jobs" -quiet \
  "$PWD/(platform|text|stream|channel|gateway|shell|process|agent|console)/" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$log"
rc=$?
# A finding is reported once per file that includes it: each counts once.
findings=$(grep -E '^/.*: (warning|error): ' "$log" | sort -u)
count=$(printf '%s' "$findings" | grep -c . || true)
[ -z "$findings" ] || printf '%s\n' "$findings"
if [ "$rc" -ne 0 ] && [ "$count" -eq 0 ]; then
  tail -n 20 "$log"; echo "tidy: run-clang-tidy failed without a finding (exit $rc; whole log: $log)"; exit 2
fi
echo "clang-tidy: $count findings"
[ "$count" -eq 0 ]
