#!/usr/bin/env bash
# Both releases in a fresh Wine prefix, the way INSTALL.txt tells an
# operator: the commands are read from each release's own INSTALL.txt (a
# step's lines indented by four spaces) and run as written by a 64-bit
# Command Prompt, one batch per step, stopping at the first command that
# fails. `release_install_test.sh [dist dir]` (default dist/, from make dist).
#
#  1. The MSIs: both installed; check-agent and the example script (one
#     command of each kind) through each bitness's gwconsole; the x86
#     package removed and the x64 build still working; the x64 one removed;
#     the registry and the disk as before.
#  2. The zips, unpacked: copied, registered with regsvr32 (the keys equal
#     those the MSIs wrote), checked and tried; the per-user values set and
#     removed, both releases uninstalled; the registry and the disk as before.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dist=$(cd "${1:-$root/dist}" && pwd)
if [ -z "${TOLV_RELEASE_TEST_IN_DISPLAY:-}" ]; then
  TOLV_RELEASE_TEST_IN_DISPLAY=1 exec "$root/scripts/with-display.sh" "$0" "$dist"
fi
version=$(head -n 1 "$root/VERSION")
# A prefix of this test's own, made afresh: "nothing left" needs a clean start.
export TOLV_WINE_ROOT=$root/build/wine-release
if [ -d "$TOLV_WINE_ROOT/prefix" ]; then
  ( . "$root/scripts/wine-env.sh"; wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; true )
fi
rm -rf "$TOLV_WINE_ROOT"
. "$root/scripts/wine-env.sh"
tolv_wine_ready
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null' EXIT
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64=wine
drive_c=$WINEPREFIX/drive_c
failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }

# The commands of one step of a release's guide, without their indent.
guide_step() {  # INSTALL.txt, heading (its start)
  tr -d '\r' <"$1" | awk -v heading="$2" '
    /^[^ ]/ { inside = index($0, heading) == 1; next }
    inside && /^    [^ ]/ { sub(/^    /, ""); print }'
}
# Runs a step in a folder; its output in $work/<label>.out. Status: the
# first failing command's exit code, or 99 when the step has no commands.
run_step() {  # label, release (x64|x86), heading, folder
  local label=$1 guide=$work/$2/TolvGWComms-$version-windows-$2/INSTALL.txt batch=$work/$1.cmd
  local commands
  commands=$(guide_step "$guide" "$3")
  [ -n "$commands" ] || { echo "no commands under \"$3\" in the $2 guide" >"$work/$label.out"; return 99; }
  { echo "@echo off"
    while IFS= read -r line; do
      printf '%s\n@if not "%%errorlevel%%"=="0" exit /b %%errorlevel%%\n' "$line"
    done <<<"$commands"; } | sed 's/$/\r/' >"$batch"
  (cd "$4" && "$wine64" cmd /c "$(winepath -w "$batch" 2>/dev/null)" </dev/null >"$work/$label.out" 2>&1)
}
step() {  # label, release, heading, folder: runs it and reports
  if run_step "$@"; then
    ok "$1"
  else
    local rc=$?
    fail "$1: \"$3\" ended with $rc:"; sed 's/\r$//; s/^/     /' "$work/$1.out" | tail -n 25
    return 1
  fi
}
# The example script answered every command: three replies, no error in the log.
tried_ok() {  # label
  local out=$work/$1.out
  grep -q 'code=100' "$out" && grep -q 'code=101' "$out" && grep -q 'code=200' "$out" &&
    ! grep -Eq 'Error creating query object|Browse error|Get message recipients error' "$out" &&
    ok "$1: replies to both browses and the IP ranges, no error in the log" ||
    { fail "$1: the example script's replies or log are not as expected:"; sed 's/\r$//; s/^/     /' "$out" | tail -n 25; }
}
install_dir() { [ "$1" = x64 ] && echo "$drive_c/Program Files/Tolv/Gateway Comms" || echo "$drive_c/Program Files (x86)/Tolv/Gateway Comms"; }

# What the machine holds, for before and after: the registry (both views,
# machine and user) and every file outside Windows' own folder.
snapshot() {  # file
  local key
  for key in 'HKLM\Software' 'HKCU\Software'; do
    "$wine64" reg export "$key" "$(winepath -w "$work/export.reg")" /y >/dev/null 2>&1
    iconv -f UTF-16LE -t UTF-8 "$work/export.reg" | tr -d '\r'
  done | grep -v '^#time=' >"$1"
  (cd "$drive_c" && find . -path ./windows -prune -o -print | LC_ALL=C sort) >>"$1"
}
# An exported key's block (its header to the blank line) is dropped when its
# header matches `drop`, or when it holds no value and matches `empty`.
drop_blocks() {  # drop pattern, empty pattern
  drop=$1 empty=$2 awk '
    function flush(  i, lines) {
      for (i = 1; i <= n; i++) lines += block[i] != ""
      if (n && !(head ~ ENVIRON["drop"]) && !(lines == 1 && head ~ ENVIRON["empty"]))
        for (i = 1; i <= n; i++) print block[i]
      n = 0 }
    /^\[/ { flush(); head = $0 }
    /^$/ { if (n) { block[++n] = $0; flush(); next } }
    { if (head != "" && (n || /^\[/)) block[++n] = $0; else print }
    END { flush() }'
}
# Left by others, not by a package: the empty keys Windows Installer makes
# for its own records on first use (a product's records below them would
# still show), the keys above the per-user values that the guide's reg add
# made (the values themselves must be gone), Wine's own scratch values.
others_empty='^\[HKEY_(LOCAL_MACHINE\\Software\\(Classes\\Installer|Microsoft\\Windows\\CurrentVersion\\Installer)(\\(Features|Products|UpgradeCodes|UserData|UserData\\S-1-5-18|UserData\\S-1-5-18\\(Components|Products)))?|CURRENT_USER\\Software\\(Brackwater Ltd(\\Orlenza(\\NotificationConsole(\\Settings)?)?)?|Tolv(\\GatewayAgent)?))\]$'
others_drop='^\[HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters'
# Wine 8 keeps the ProgID keys that a 32-bit package writes apart, in the
# 32-bit view (Classes\Wow6432Node), where Windows shares them between the
# views. The one reference-counted set of keys is two copies here, and the
# x86 package's copy outlives it while the x64 package is installed. Those
# exact keys are reported and removed; anything else left is a fault.
wine_32bit_progid_copies='^\[HKEY_LOCAL_MACHINE\\Software\\(Classes\\Wow6432Node|Wow6432Node\\Classes)\\TolvGatewayAgent\.'
same_as_before() {  # label, snapshot before
  snapshot "$work/after.txt"
  local copies progid
  copies=$(grep -c -E "$wine_32bit_progid_copies" "$work/after.txt")
  if [ "$copies" -gt 0 ]; then
    echo "note $1: Wine kept the 32-bit view's copy of the ProgID keys ($copies key names); removed here"
    for progid in $(/usr/bin/python3 "$root/packaging/msi/agent_registry.py" rows "$root" |
                    awk -F'|' '$1 == "shared" && $2 !~ /\\/ { print $2 }'); do
      "$wine64" reg delete "HKCR\\$progid" /f /reg:32 >/dev/null 2>&1
    done
  fi
  drop_blocks "$others_drop|$wine_32bit_progid_copies" "$others_empty" <"$2" >"$work/before-cmp.txt"
  drop_blocks "$others_drop|$wine_32bit_progid_copies" "$others_empty" <"$work/after.txt" >"$work/after-cmp.txt"
  if diff "$work/before-cmp.txt" "$work/after-cmp.txt" >"$work/diff.txt"; then
    ok "$1: registry and files as before"
  else
    fail "$1: left behind or removed:"; head -n 30 "$work/diff.txt" | sed 's/^/     /'
  fi
}
# The agent's keys as a process finds them: the classes in both views, the
# ProgIDs where Windows keeps them for both (the 64-bit view).
agent_keys() {  # file
  local key
  for key in $(/usr/bin/python3 "$root/packaging/msi/agent_registry.py" rows "$root" | awk -F'|' '$2 !~ /\\/ { print $1 "|" $2 }' | sort -u); do
    "$wine64" reg query "HKCR\\${key#*|}" /s /reg:64 2>&1 | tr -d '\r' | sed 's/^/64: /'
    [ "${key%%|*}" = own ] && "$wine64" reg query "HKCR\\${key#*|}" /s /reg:32 2>&1 | tr -d '\r' | sed 's/^/32: /'
  done >"$1"
}

for bits in x64 x86; do
  unzip -q "$dist/TolvGWComms-$version-windows-$bits.zip" -d "$work/$bits" || { fail "no $bits zip to unpack"; exit 1; }
done
snapshot "$work/before.txt"

echo "--- the MSIs"
step msi-install-x64 x64 "Installing with the MSI" "$dist" &&
step msi-install-x86 x86 "Installing with the MSI" "$dist" || exit 1
agent_keys "$work/msi-keys.txt"
for bits in x64 x86; do
  step "msi-check-agent-$bits" $bits "Checking the agent" "$dist"
  step "msi-try-$bits" $bits "Trying the process" "$dist" && tried_ok "msi-try-$bits"
done
step msi-uninstall-x86 x86 "Uninstalling what the MSI installed" "$dist"
[ ! -e "$(install_dir x86)" ] && [ -d "$(install_dir x64)" ] && ok "msi-uninstall-x86: the x86 folder is gone, the x64 one kept" ||
  fail "msi-uninstall-x86: x86 folder left, or the x64 one gone"
step msi-check-agent-x64-alone x64 "Checking the agent" "$dist"
step msi-try-x64-alone x64 "Trying the process" "$dist" && tried_ok msi-try-x64-alone
step msi-uninstall-x64 x64 "Uninstalling what the MSI installed" "$dist"
same_as_before "msi: both removed" "$work/before.txt"

echo "--- the zips"
for bits in x64 x86; do
  folder=$work/$bits/TolvGWComms-$version-windows-$bits
  step "zip-install-$bits" $bits "Installing from the zip" "$folder"
  step "zip-register-$bits" $bits "Registering the sample agent" "$folder"
done
agent_keys "$work/zip-keys.txt"
if diff "$work/msi-keys.txt" "$work/zip-keys.txt" >"$work/keys.diff"; then
  ok "the MSIs wrote the agent's keys exactly as regsvr32 does ($(grep -c REG_SZ "$work/zip-keys.txt") values)"
else
  fail "the MSIs' agent keys differ from regsvr32's:"; head -n 30 "$work/keys.diff" | sed 's/^/     /'
fi
for bits in x64 x86; do
  folder=$work/$bits/TolvGWComms-$version-windows-$bits
  step "zip-check-agent-$bits" $bits "Checking the agent" "$folder"
  step "zip-try-$bits" $bits "Trying the process" "$folder" && tried_ok "zip-try-$bits"
done
folder64=$work/x64/TolvGWComms-$version-windows-x64
step zip-show-log x64 "Showing the log" "$folder64"
shown=$("$wine64" reg query 'HKCU\SOFTWARE\Brackwater Ltd\Orlenza\NotificationConsole\Settings' /v ShowGWComms 2>&1 | tr -d '\r')
grep -Eq 'ShowGWComms +REG_SZ +0$' <<<"$shown" && ok "zip-show-log: ShowGWComms is REG_SZ, last set to 0" ||
  fail "zip-show-log: ShowGWComms reads: $shown"
step zip-check-settings x64 "Checking the settings" "$folder64" &&
  grep -q 'the process: reads as 0: the window stays hidden' "$work/zip-check-settings.out" &&
  ok "zip-check-settings: ShowGWComms read as the process reads it" ||
  fail "zip-check-settings: $(cat "$work/zip-check-settings.out" 2>/dev/null)"
step zip-data-file x64 "Another data file" "$folder64"
step zip-uninstall-x86 x86 "Uninstalling what the zip installed" "$work/x86/TolvGWComms-$version-windows-x86"
step zip-check-agent-x64-alone x64 "Checking the agent" "$folder64"
step zip-uninstall-x64 x64 "Uninstalling what the zip installed" "$folder64"
step zip-remove-user-values x64 "Removing the per-user values" "$folder64"
same_as_before "zip: both removed, the per-user values too" "$work/before.txt"

[ $failed -eq 0 ] && echo "release_install_test: both releases installed, used and removed as INSTALL.txt says"
exit $failed
