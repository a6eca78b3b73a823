#!/usr/bin/env bash
# A prefix made before the 32-bit Wine was installed (its syswow64 empty)
# cannot start a program; the first Windows program run through our scripts
# must notice, make the prefix again and then run. Works in a prefix of its
# own, so the shared one is never touched: `wine_prefix_repair_test.sh <dir>`.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: wine_prefix_repair_test.sh <work dir>"; exit 2; }
[ -x /usr/lib/wine/wine ] || { echo "FAIL: no 32-bit Wine loader (/usr/lib/wine/wine); run scripts/install-deps.sh"; exit 1; }
export TOLV_WINE_ROOT=$1
rm -rf "$TOLV_WINE_ROOT"
mkdir -p "$TOLV_WINE_ROOT"
. "$root/scripts/wine-env.sh"
cleanup() { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$TOLV_WINE_ROOT"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

tolv_wine_ready
wine cmd /c exit 7 </dev/null >/dev/null 2>&1
[ $? -eq 7 ] || fail "a freshly made prefix does not run cmd"

# Plant the broken prefix: what a prefix made by the 64-bit Wine alone holds.
wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
rm -rf "$WINEPREFIX/drive_c/windows/syswow64"
mkdir "$WINEPREFIX/drive_c/windows/syswow64"
out=$(wine cmd /c exit 0 </dev/null 2>&1)
rc=$?
wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
[ $rc -eq 53 ] || fail "the planted prefix was expected to fail with exit 53, got $rc"
echo "planted prefix: exit $rc"

# The scripts' entry: wine-run.sh must repair the prefix, then run the program.
out=$("$root/scripts/wine-run.sh" cmd /c 'echo started && exit 5' 2>&1 </dev/null)
rc=$?
echo "$out"
[ $rc -eq 5 ] || fail "wine-run.sh in the planted prefix: exit $rc, expected 5"
grep -q 'cannot start a program.*making it again' <<<"$out" || fail "the repair was not said"
grep -q '^started' <<<"$out" || fail "the program's output is missing"
[ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ] || fail "syswow64 is still empty"

# A sound prefix is left as it is.
touch "$WINEPREFIX/.tolv-sound-mark"
out=$("$root/scripts/wine-run.sh" cmd /c exit 0 2>&1 </dev/null) || fail "second run failed: $out"
[ -f "$WINEPREFIX/.tolv-sound-mark" ] || fail "a sound prefix was made again"
grep -q 'making it again' <<<"$out" && fail "a sound prefix was reported broken"
echo "PASS: the planted prefix was made again and runs programs"
