#!/usr/bin/env bash
# gwconsole under a UTF-8 ANSI code page: LC_ALL=hi_IN.UTF-8 for the Wine
# process makes its GetACP() 65001 (and that of the process it starts). A
# partial name "Café" must go out as UTF-8 (43 61 66 C3 A9 00), and the
# process must answer (a browse failure: the agent knows no "nothere").
#   gwconsole_utf8_test.sh GWCONSOLE_EXE GWCOMMS_EXE
set -u -o pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
exe=$(printf 'Z:%s' "$2" | tr / '\\')
out=$(printf 'browse-departments text1=nothere partial=Caf\xc3\xa9\nwait-replies 1 20000\n' |
  LC_ALL=hi_IN.UTF-8 "$here/scripts/wine-run.sh" "$1" --json --failure-replies-ok --exe "$exe" "utf8-$$" | tr -d '\r')
status=$?
echo "$out"
fail() { echo "FAILED: $*"; exit 1; }
[ $status -eq 0 ] || fail "gwconsole exited with $status"
echo "$out" | grep -q '^{"sent":0,.*"payload":"[0-9A-F]*436166C3A900"' || fail "the partial name did not go out as UTF-8"
echo "$out" | grep -q '^{"reply":1,' || fail "no reply"
echo "$out" | grep -q '^{"letGo":"mutex released"' || fail "the process was not let go"
echo "ok"
