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
#  0. Each release's guide as shipped (dist/windows/<arch>, the zip's and
#     the MSI's copy): its exit-code table is the one its gwconsole --help
#     prints, CR LF throughout (tests/scripts/exit_codes_match_help_test.sh).
#  2. The zips, unpacked: copied, registered with regsvr32 (the keys equal
#     those the MSIs wrote), checked and tried; the log captured while a
#     process runs; the per-user values set; the data file checked as the
#     guide says, good, then with a bad line and missing (check-settings and
#     check-agent exit 12 and print the code that the guide lists with that
#     meaning); both releases uninstalled, the x64 one from inside its
#     folder, where the guide's earlier steps leave the prompt; the per-user
#     values removed; the registry and the disk as before.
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
# `prompt`, a Windows folder, is where the operator's prompt is when the
# step begins, as the guide's earlier steps left it (the step's Command
# Prompt goes there first, as that prompt did: Wine, like Windows, keeps a
# folder that a prompt is in from being removed).
run_step() {  # label, release (x64|x86), heading, folder[, prompt]
  local label=$1 guide=$work/$2/TolvGWComms-$version-windows-$2/INSTALL.txt batch=$work/$1.cmd
  local commands
  commands=$(guide_step "$guide" "$3")
  [ -n "$commands" ] || { echo "no commands under \"$3\" in the $2 guide" >"$work/$label.out"; return 99; }
  { echo "@echo off"
    [ -n "${5:-}" ] && printf 'cd /d "%s"\n' "$5"
    while IFS= read -r line; do
      printf '%s\n@if not "%%errorlevel%%"=="0" exit /b %%errorlevel%%\n' "$line"
    done <<<"$commands"; } | sed 's/$/\r/' >"$batch"
  (cd "$4" && "$wine64" cmd /c "$(winepath -w "$batch" 2>/dev/null)" </dev/null >"$work/$label.out" 2>&1)
}
step() {  # label, release, heading, folder[, prompt]: runs it and reports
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
# Waits up to `seconds` for `file` to hold a line matching `pattern` (grep -E).
wait_for_line() {  # file, pattern, seconds
  local deadline=$((SECONDS + $3))
  until grep -Eq "$2" "$1" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
# Ends a background job of this script and everything it started.
end_job() {  # pid
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do end_job "$child"; done
  kill "$1" 2>/dev/null
}
# Waits up to `seconds` for the background job `pid` to end; its status, or
# 124 when it was still running (it is then ended, with what it started).
wait_for_job() {  # pid, seconds
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    if [ $SECONDS -ge $deadline ]; then
      end_job "$1"; wait "$1" 2>/dev/null
      return 124
    fi
    sleep 0.2
  done
  wait "$1"
}

# "Capturing the log" while a process runs, as an operator does it: a
# gwconsole of the installed build plays the notification console for the
# guide's server name, reading its commands as they come from a FIFO, so
# that the process stays up; the guide's step runs beside it; the process
# logs a browse; the end of the console's input lets the process go. The
# step must have followed it to its end, named it and said how it ended,
# and its file must hold each line with the time it was seen.
capture_log() {  # release, folder the step runs in
  local label=zip-capture-log bits=$1 folder=$2 server captured
  server=$(guide_step "$work/$bits/TolvGWComms-$version-windows-$bits/INSTALL.txt" "Capturing the log" |
           sed -n 's/.* watch-log \([^ ]*\) .*/\1/p' | head -n 1)
  [ -n "$server" ] || { fail "$label: no watch-log command under \"Capturing the log\""; return; }
  # Where the step's commands put the file: the user's folder, by their cd.
  captured=$("$wine64" cmd /c echo %USERPROFILE% </dev/null 2>/dev/null | tr -d '\r')
  captured=$(winepath -u "$captured" 2>/dev/null)/watch-log.txt
  rm -f "$captured"
  local fifo=$work/console.fifo console_out=$work/capture-console.out
  mkfifo "$fifo"
  # Read and write: opening it waits for no reader, and the console's input
  # ends only when it is closed here. No other program may hold it.
  exec 7<>"$fifo"
  "$wine64" "$(install_dir "$bits")/gwconsole.exe" --interactive "$server" <"$fifo" >"$console_out" 2>&1 7>&- &
  local console_job=$!
  if ! wait_for_line "$console_out" '^started: pid [0-9]+' 60; then
    exec 7>&-
    wait_for_job $console_job 30
    fail "$label: the console did not start the process for $server:"; sed 's/\r$//; s/^/     /' "$console_out" | tail -n 15
    rm -f "$fifo"
    return
  fi
  local pid
  pid=$(sed -n 's/^started: pid \([0-9]*\).*/\1/p' "$console_out" | head -n 1)
  local capture=$work/$label.out
  run_step "$label" "$bits" "Capturing the log" "$folder" 7>&- &
  local capture_job=$!
  # Once it follows the process, the process logs a browse.
  wait_for_line "$capture" "^watching the log of pid $pid " 60 &&
    printf '%s\n' "browse-departments text1=departments code=100 objdata=0xD1" "wait-replies 1 10000" >&7
  wait_for_line "$captured" ': DoBrowse flags .*objData d1' 60
  exec 7>&-  # the end of the console's script: it lets the process go
  local console_rc capture_rc
  wait_for_job $capture_job 90; capture_rc=$?
  wait_for_job $console_job 60; console_rc=$?
  local why=()
  [ $capture_rc -eq 0 ] || why+=("the step ended with $capture_rc")
  [ $console_rc -eq 0 ] || why+=("the console ended with $console_rc")
  grep -q 'code=100' "$console_out" || why+=("the console got no reply to the browse")
  grep -Eq '^watching the log of pid '"$pid"' \(.*\\TolvGWComms\.exe\), window 0x[0-9a-f]+, lines to watch-log\.txt' "$capture" ||
    why+=("it did not say it follows pid $pid (TolvGWComms.exe)")
  grep -q "^watch-log: pid $pid ended with exit code " "$capture" || why+=("it did not say that pid $pid ended")
  # A header that names the process, "2024-05-01 02:13:07.412  57: Browse
  # error": each line stamped and numbered from 1 on, once; a trailer that
  # says how it ended and the last line seen.
  local stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}  [0-9]+: '
  local header trailer body
  header=$(tr -d '\r' <"$captured" 2>/dev/null | head -n 1)
  trailer=$(tr -d '\r' <"$captured" 2>/dev/null | tail -n 1)
  body=$(tr -d '\r' <"$captured" 2>/dev/null | sed '1d;$d')
  if [ ! -s "$captured" ]; then
    why+=("no watch-log.txt in the user's folder")
  elif ! grep -Eq '^--- watch-log of server TRYOUT: pid '"$pid"' \(.*\\TolvGWComms\.exe\), window 0x[0-9a-f]+, from [0-9-]+ [0-9:.]+$' <<<"$header"; then
    why+=("the header does not name pid $pid (TolvGWComms.exe): $header")
  elif ! grep -Eq '^--- end of watch-log at [0-9-]+ [0-9:.]+: pid '"$pid"' ended with exit code -?[0-9]+; last line seen: [0-9]+: ' <<<"$trailer"; then
    why+=("the trailer does not say that pid $pid ended: $trailer")
  elif grep -Evq "$stamp" <<<"$body"; then
    why+=("a line without its time: $(grep -Ev "$stamp" <<<"$body" | head -n 1)")
  elif ! awk '{ n = $3; sub(/:$/, "", n) } n != NR { bad = 1 } END { exit bad }' <<<"$body"; then
    why+=("the lines are not numbered 1, 2, 3 ... once each")
  else
    grep -q '  [0-9]*: Opened mutex ' <<<"$body" || why+=("the file lacks the start's \"Opened mutex\" line")
    grep -q '  [0-9]*: DoBrowse flags .*objData d1' <<<"$body" || why+=("the file lacks the browse's line")
  fi
  if [ ${#why[@]} -eq 0 ]; then
    ok "$label: watch-log followed pid $pid to its end, $(grep -c . <<<"$body") lines with their times between its header and trailer in watch-log.txt"
  else
    fail "$label: $(IFS=';'; echo "${why[*]}"):"
    sed 's/\r$//; s/^/     step: /' "$capture" | tail -n 10
    sed 's/\r$//; s/^/     console: /' "$console_out" | tail -n 10
    sed 's/\r$//; s/^/     file: /' "$captured" 2>/dev/null | tail -n 10
  fi
  # The operator's capture, not the package's: gone before the "as before" look.
  rm -f "$captured" "$fifo"
}

# The line of the guide's "Error codes in the process's log" that gives a
# code's meaning ("    8007000d  the data file does not parse").
guide_code_meaning() {  # release, code
  tr -d '\r' <"$work/$1/TolvGWComms-$version-windows-$1/INSTALL.txt" |
    awk -v code="$2" '/^[^ ]/ { inside = index($0, "Error codes in the process") == 1; next }
                      inside && $1 == code { $1 = ""; sub(/^ +/, ""); print; exit }'
}
# A check step that must end with `status` and print `pattern` (grep -E);
# the code it prints must be one the shipped guide lists, with the meaning
# the tool gave it.
expect_check() {  # label, release, heading, folder, status, pattern, code
  local rc=0
  run_step "$1" "$2" "$3" "$4" || rc=$?
  local out=$work/$1.out meaning listed
  meaning=$(tr -d '\r' <"$out" | grep -o "$7 ([^)]*)" | head -n 1 | sed "s/^$7 (//; s/)\$//")
  listed=$(guide_code_meaning "$2" "$7")
  if [ $rc -eq "$5" ] && tr -d '\r' <"$out" | grep -Eq "$6" && [ -n "$meaning" ] && [ "$meaning" = "$listed" ]; then
    ok "$1: exit $rc, code $7 ($meaning), as the guide lists it"
  else
    fail "$1: exit $rc (expected $5), code $7 printed as \"$meaning\", listed in the guide as \"$listed\":"
    sed 's/\r$//; s/^/     /' "$out" | tail -n 12
  fi
}
# The data file, as "Checking the settings" and "Checking the agent" tell
# it: the one DirectoryFile names (set by "Another data file") reads; with a
# line that does not parse, and missing, both exit 12 with the code every
# query then fails with. The good file is put back.
check_data_file() {  # release, folder the steps run in
  local bits=$1 data kept=$work/sample-directory.kept
  data="$(install_dir "$1")/sample-directory.txt"
  step zip-check-settings-data-file "$bits" "Checking the settings" "$2" &&
    grep -q '^  named by DirectoryFile' "$work/zip-check-settings-data-file.out" &&
    grep -q '^  reads: ' "$work/zip-check-settings-data-file.out" &&
    ok "zip-check-settings-data-file: the file DirectoryFile names reads" ||
    fail "zip-check-settings-data-file: $(tr -d '\r' <"$work/zip-check-settings-data-file.out" 2>/dev/null | tail -n 3)"
  cp "$data" "$kept"
  local lines
  lines=$(wc -l <"$kept")
  printf 'pc|no department\r\n' >>"$data"
  expect_check zip-check-settings-bad-line "$bits" "Checking the settings" "$2" 12 \
    "^  line $((lines + 1)): pc needs 2 fields, got 1 " 8007000d
  expect_check zip-check-agent-bad-line "$bits" "Checking the agent" "$2" 12 \
    'FindClientsQuery\.1: created; Execute .* failed: 8007000d' 8007000d
  rm -f "$data"
  expect_check zip-check-settings-missing "$bits" "Checking the settings" "$2" 12 '^  missing, so every query' 80070002
  expect_check zip-check-agent-missing "$bits" "Checking the agent" "$2" 12 'GetIPRanges\.1: created; Execute failed: 80070002' 80070002
  cp "$kept" "$data"
}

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
# made (the values themselves must be gone, and the agent's own key with
# DirectoryFile), Wine's own scratch values.
others_empty='^\[HKEY_(LOCAL_MACHINE\\Software\\(Classes\\Installer|Microsoft\\Windows\\CurrentVersion\\Installer)(\\(Features|Products|UpgradeCodes|UserData|UserData\\S-1-5-18|UserData\\S-1-5-18\\(Components|Products)))?|CURRENT_USER\\Software\\(Brackwater Ltd(\\Orlenza(\\NotificationConsole(\\Settings)?)?)?|Tolv))\]$'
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

echo "--- the guides as shipped"
for bits in x64 x86; do
  name=TolvGWComms-$version-windows-$bits
  if "$root/tests/scripts/exit_codes_match_help_test.sh" "$work/$bits/$name/gwconsole.exe" \
       "$dist/windows/$bits/INSTALL.txt" "$dist/$name.zip" "$dist/$name.msi" >"$work/guide-$bits.out" 2>&1; then
    ok "guide-$bits: the exit codes of the installed guide, the zip's and the MSI's are gwconsole --help's"
  else
    fail "guide-$bits: a shipped guide's exit codes are not gwconsole --help's:"; sed 's/^/     /' "$work/guide-$bits.out" | tail -n 25
  fi
done

echo "--- the MSIs"
step msi-install-x64 x64 "Installing with the MSI" "$dist" &&
step msi-install-x86 x86 "Installing with the MSI" "$dist" || exit 1
agent_keys "$work/msi-keys.txt"
step msi-check-settings x64 "Checking the settings" "$dist" &&
  grep -q '^  beside the agent registered for this build, C:\\Program Files\\Tolv\\Gateway Comms\\TolvGatewayAgent.dll' \
    "$work/msi-check-settings.out" && grep -q '^  reads: ' "$work/msi-check-settings.out" &&
  ok "msi-check-settings: the data file beside the installed agent reads" ||
  fail "msi-check-settings: $(tr -d '\r' <"$work/msi-check-settings.out" 2>/dev/null | tail -n 4)"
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
capture_log x64 "$folder64"
step zip-show-log x64 "Showing the log" "$folder64"
shown=$("$wine64" reg query 'HKCU\SOFTWARE\Brackwater Ltd\Orlenza\NotificationConsole\Settings' /v ShowGWComms 2>&1 | tr -d '\r')
grep -Eq 'ShowGWComms +REG_SZ +0$' <<<"$shown" && ok "zip-show-log: ShowGWComms is REG_SZ, last set to 0" ||
  fail "zip-show-log: ShowGWComms reads: $shown"
step zip-check-settings x64 "Checking the settings" "$folder64" &&
  grep -q 'the process: reads as 0: the window stays hidden' "$work/zip-check-settings.out" &&
  ok "zip-check-settings: ShowGWComms read as the process reads it" ||
  fail "zip-check-settings: $(cat "$work/zip-check-settings.out" 2>/dev/null)"
step zip-data-file x64 "Another data file" "$folder64"
check_data_file x64 "$folder64"
step zip-uninstall-x86 x86 "Uninstalling what the zip installed" "$work/x86/TolvGWComms-$version-windows-x86"
step zip-check-agent-x64-alone x64 "Checking the agent" "$folder64"
# From inside the installed folder, where "Checking the agent" left the prompt.
step zip-uninstall-x64 x64 "Uninstalling what the zip installed" "$folder64" 'C:\Program Files\Tolv\Gateway Comms'
step zip-remove-user-values x64 "Removing the per-user values" "$folder64"
same_as_before "zip: both removed, the per-user values too" "$work/before.txt"

[ $failed -eq 0 ] && echo "release_install_test: both releases installed, used and removed as INSTALL.txt says"
exit $failed
