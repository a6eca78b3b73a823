#!/usr/bin/env bash
# The guide's exit codes (packaging/exit-codes.txt) and docs/GWCONSOLE.md's
# table are the table that `gwconsole --help` prints, and so is the table of
# every shipped guide named after it, read as it ships: an INSTALL.txt, or the one
# inside a release's zip or MSI. A shipped guide ends every line with CR LF.
# `exit_codes_match_help_test.sh <gwconsole.exe> [INSTALL.txt|release.zip|release.msi]...`
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: exit_codes_match_help_test.sh <gwconsole.exe> [INSTALL.txt|release.zip|release.msi]..."; exit 2; }
gwconsole=$1
shift
failed=0
help=$("$root/scripts/wine-run.sh" "$gwconsole" --help 2>&1)
table=$(sed -n '/^Exit codes:/,$p' <<<"$help" | tail -n +2 | sed 's/^  //')
[ -n "$table" ] || { echo "FAIL: gwconsole --help printed no exit-code table"; echo "$help"; exit 1; }
if ! diff <(printf '%s\n' "$table") "$root/packaging/exit-codes.txt"; then
  echo "FAIL: packaging/exit-codes.txt differs from gwconsole --help (above: < help, > file)"
  failed=1
fi
# docs/GWCONSOLE.md's table headed "| Code | Meaning |", code marks dropped, in the
# guide's "<code>  <meaning>" form.
readme=$(awk '/^\| Code \| Meaning \|$/ { inside = 1; next } inside && !/^\|/ { inside = 0 }
              inside && /^\| [0-9]+ \|/' "$root/docs/GWCONSOLE.md" |
  sed -E 's/^\| ([0-9]+) \| (.*) \|$/\1  \2/; s/`//g')
if ! diff <(printf '%s\n' "$table") <(printf '%s\n' "$readme"); then
  echo "FAIL: docs/GWCONSOLE.md's exit-code table differs from gwconsole --help (above: < help, > docs/GWCONSOLE.md)"
  failed=1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The guide as it ships in `what`, copied to $work/INSTALL.txt byte for byte.
shipped_guide() {  # what
  rm -rf "$work/unpacked" "$work/INSTALL.txt"
  case $1 in
    *.zip) unzip -p "$1" '*/INSTALL.txt' >"$work/INSTALL.txt" 2>/dev/null ;;
    *.msi) mkdir "$work/unpacked" && msiextract -C "$work/unpacked" "$1" >/dev/null 2>&1 &&
             find "$work/unpacked" -type f -name INSTALL.txt -exec cp {} "$work/INSTALL.txt" \; ;;
    *) cp "$1" "$work/INSTALL.txt" 2>/dev/null ;;
  esac
  [ -s "$work/INSTALL.txt" ]
}
for guide in "$@"; do
  if ! shipped_guide "$guide"; then
    echo "FAIL: no INSTALL.txt in $guide"; failed=1; continue
  fi
  # Every line ends in CR LF: a bare LF is a line break only some editors show.
  bare=$(grep -c -v $'\r$' "$work/INSTALL.txt")
  [ "$bare" -eq 0 ] || { echo "FAIL: $guide: $bare lines end in LF alone, not CR LF:";
                         grep -n -v $'\r$' "$work/INSTALL.txt" | head -n 5 | sed 's/^/     /'; failed=1; }
  # The section's lines indented by four spaces: the table, every piece of it.
  guide_table=$(tr -d '\r' <"$work/INSTALL.txt" |
    awk '/^[^ ]/ { inside = $0 == "gwconsole'\''s exit codes"; next } inside && /^    / { sub(/^    /, ""); print }')
  if ! diff <(printf '%s\n' "$table") <(printf '%s\n' "$guide_table"); then
    echo "FAIL: the exit-code table of $guide differs from gwconsole --help (above: < help, > guide)"
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1
echo "ok: $(wc -l <"$root/packaging/exit-codes.txt") exit codes, the same in the guide, in docs/GWCONSOLE.md, in --help and in $# shipped guides"
