#!/usr/bin/env bash
# The guide's exit codes (packaging/exit-codes.txt) are the table that
# `gwconsole --help` prints: `exit_codes_match_help_test.sh <gwconsole.exe>`.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: exit_codes_match_help_test.sh <gwconsole.exe>"; exit 2; }
help=$("$root/scripts/wine-run.sh" "$1" --help 2>&1)
table=$(sed -n '/^Exit codes:/,$p' <<<"$help" | tail -n +2 | sed 's/^  //')
[ -n "$table" ] || { echo "FAIL: gwconsole --help printed no exit-code table"; echo "$help"; exit 1; }
if ! diff <(printf '%s\n' "$table") "$root/packaging/exit-codes.txt"; then
  echo "FAIL: packaging/exit-codes.txt differs from gwconsole --help (above: < help, > file)"
  exit 1
fi
echo "ok: $(wc -l <"$root/packaging/exit-codes.txt") exit codes, the same in the guide and in --help"
