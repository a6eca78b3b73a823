#!/usr/bin/env bash
# What wine-run.sh does with a test binary's run that Wine spoiled: a start
# that printed nothing, and Wine dying by a signal after every test passed,
# are each run once more; a test that failed, or a crash before the summary,
# is passed on as it came. A stand-in `wine` on PATH plays each case, so no
# prefix or display is needed.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/root/prefix/drive_c/windows/syswow64"
touch "$work/root/prefix/.tolv-ready" "$work/root/prefix/drive_c/windows/syswow64/kernel32.dll"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wineserver"

# The stand-in runs the case's first behaviour on its first start and the
# second on any later one: pass, fail, silent (exit 1, no output), lost
# (exit 1 after only Wine's own start failure), crash
# (SIGSEGV after a passing summary) or early (SIGSEGV before any summary).
cat >"$work/bin/wine" <<'STANDIN'
#!/usr/bin/env bash
n=$(( $(cat "$STANDIN_DIR/starts" 2>/dev/null || echo 0) + 1 ))
echo $n >"$STANDIN_DIR/starts"
behaviour=$STANDIN_FIRST
[ $n -gt 1 ] && behaviour=$STANDIN_LATER
summary() { printf '[==========] 1 test from 1 test suite ran. (0 ms total)\r\n'; }
case $behaviour in
  pass)   summary; printf '[  PASSED  ] 1 test.\r\n'; exit 0 ;;
  fail)   summary; printf '[  PASSED  ] 0 tests.\r\n[  FAILED  ] 1 test, listed below:\r\n'; exit 1 ;;
  silent) exit 1 ;;
  lost)   printf 'Application could not be started, or no application associated with the specified file.\r\nShellExecuteEx failed: Internal error.\r\n'; exit 1 ;;
  crash)  summary; printf '[  PASSED  ] 1 test.\r\n'; kill -SEGV $$ ;;
  early)  printf '[ RUN      ] A.B\r\n'; kill -SEGV $$ ;;
esac
STANDIN
chmod +x "$work/bin/wine" "$work/bin/wineserver"

failures=0
# first behaviour, later behaviour, expected exit code, expected starts
while read -r first later want_rc want_starts; do
  rm -f "$work/starts" "$work/retries"
  PATH="$work/bin:$PATH" TOLV_WINE_ROOT="$work/root" TOLV_WINE_RETRY_LOG="$work/retries" STANDIN_DIR="$work" \
    STANDIN_FIRST=$first STANDIN_LATER=$later \
    "$root/scripts/wine-run.sh" some_tests.exe >"$work/out" 2>&1
  rc=$?
  starts=$(cat "$work/starts")
  # Each start after the first is one line of the retry log.
  retries=$(cat "$work/retries" 2>/dev/null | wc -l)
  if [ "$rc" -ne "$want_rc" ] || [ "$starts" -ne "$want_starts" ] || [ "$retries" -ne $((want_starts - 1)) ]; then
    echo "FAIL: $first then $later: exit $rc after $starts starts ($retries noted), expected $want_rc after $want_starts"
    sed 's/^/  | /' "$work/out"
    failures=$((failures + 1))
  else
    echo "ok: $first then $later: exit $rc after $starts starts"
  fi
done <<'CASES'
pass   pass  0   1
fail   pass  1   1
silent pass  0   2
silent fail  1   2
lost   pass  0   2
lost   lost  1   2
crash  pass  0   2
crash  crash 139 2
early  pass  139 1
CASES
[ $failures -eq 0 ]
