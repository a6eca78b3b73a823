#!/usr/bin/env bash
# The guide's exit codes (packaging/exit-codes.txt) and README's table are
# the table that `gwconsole --help` prints:
# `exit_codes_match_help_test.sh <gwconsole.exe>`.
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
# README's table headed "| Code | Meaning |", code marks dropped, in the
# guide's "<code>  <meaning>" form.
readme=$(awk '/^\| Code \| Meaning \|$/ { inside = 1; next } inside && !/^\|/ { inside = 0 }
              inside && /^\| [0-9]+ \|/' "$root/README.md" |
  sed -E 's/^\| ([0-9]+) \| (.*) \|$/\1  \2/; s/`//g')
if ! diff <(printf '%s\n' "$table") <(printf '%s\n' "$readme"); then
  echo "FAIL: README's exit-code table differs from gwconsole --help (above: < help, > README)"
  exit 1
fi
echo "ok: $(wc -l <"$root/packaging/exit-codes.txt") exit codes, the same in the guide, in README and in --help"
