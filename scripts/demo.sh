#!/usr/bin/env bash
# `make demo`: builds and installs the Windows programs of both bitnesses
# into dist/windows/x64 and dist/windows/x86, then, inside one X display,
# lets the x64 gwconsole play the notification console: it holds the close
# mutex, starts the x64 TolvGWComms.exe with the window shown
# (ShowGWComms=1), sends commands and prints the replies, saves pictures of
# the log window, its first lines (demo-out/log-window.png) and scrolled to
# its end with the failures (demo-out/log-window-end.png), stops the process through the
# mutex and prints its exit code. At the end the x86 pair, with the x86 agent
# registered beside the x64 one, answers one browse, and the demo shows that
# its reply equals the x64 process's. Everything it shows comes from the real
# programs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$root/demo-out
dist=$root/dist/windows/x64
dist86=$root/dist/windows/x86
settings='HKCU\SOFTWARE\Brackwater Ltd\Orlenza\NotificationConsole\Settings'

if [ "${1:-}" != --in-display ]; then
  scripts/install-deps.sh
  # What is shipped, and so installed; the tests are `make test`'s business.
  shipped=(TolvGWComms gwconsole)
  [ -f agent/CMakeLists.txt ] && shipped+=(TolvGatewayAgent)
  mkdir -p "$out"
  # The build's own lines go to a file, shown only when the build fails.
  echo "demo: building both bitnesses (output in demo-out/build.log)"
  if ! for preset in windows windows-x86; do
         cmake --preset "$preset" &&
         cmake --build --preset "$preset" -j "${JOBS:-$(nproc)}" --target "${shipped[@]}" &&
         cmake --install "build/$preset" || exit 1
       done >"$out/build.log" 2>&1; then
    cat "$out/build.log"
    echo "demo: the build failed (its output above, and in demo-out/build.log)"
    exit 1
  fi
  for program in "$dist/TolvGWComms.exe" "$dist/gwconsole.exe" "$dist86/TolvGWComms.exe" "$dist86/gwconsole.exe"; do
    [ -f "$program" ] || { echo "demo: $program was not installed"; exit 1; }
  done
  exec scripts/with-display.sh "$0" --in-display
fi

# One demo at a time per checkout: they share demo-out/ and the setting.
# (fd 8 is closed for every Wine program, which must not inherit the lock.)
exec 8>"$out/.lock"
flock -n 8 || { echo "demo: another demo is running in this checkout"; exit 1; }

. scripts/wine-env.sh
tolv_wine_ready 8>&-
server="DEMO-$$"
log=$out/gwconsole.log
work=$(mktemp -d)
fifo=$work/script.fifo
rm -f "$log" "$out/log-window.png" "$out/log-window-end.png"

step() { printf '\n=== %s\n' "$*"; }

cleanup() {
  { exec 3>&-; } 2>/dev/null || true
  [ -n "${tail_pid:-}" ] && kill "$tail_pid" 2>/dev/null || true
  wine reg delete "$settings" /v ShowGWComms /f /reg:64 >/dev/null 2>&1 8>&- || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ -f "$dist/TolvGatewayAgent.dll" ]; then
  step "registering the sample gateway agent"
  agent/register-agent.sh "$dist/TolvGatewayAgent.dll" 8>&-
  agent=yes
else
  echo "demo: no TolvGatewayAgent.dll in $dist; the gateway commands will fail"
  agent=no
fi

step "ShowGWComms = 1 (the window is shown, without taking the focus)"
wine reg add "$settings" /v ShowGWComms /t REG_SZ /d 1 /f /reg:64 >/dev/null 2>&1 8>&-

step "gwconsole $server: holds Local\\CLOSE:$server, starts TolvGWComms.exe $server"
mkfifo "$fifo"
: >"$log"
# gwconsole reads its script from the fifo; its output goes to the log file,
# which is shown here as it grows.
# --interactive: each line runs as it is written (the demo waits for the
# start before it writes); the failures it shows on purpose leave the exit code 0.
( wine "$dist/gwconsole.exe" --interactive --failure-replies-ok --timeout 20000 "$server" <"$fifo" 8>&- 2>&1 | sed -u 's/\r$//' >"$log"
  echo "gwconsole ended with status ${PIPESTATUS[0]}" >>"$log" ) &
console_pid=$!
exec 3>"$fifo"
tail -n +1 -f "$log" &
tail_pid=$!

send() { printf '%s\n' "$*" >&3; }
# Waits until the output holds a line matching the pattern.
await() {
  local pattern=$1 seconds=${2:-30}
  for _ in $(seq $((seconds * 10))); do
    grep -q -- "$pattern" "$log" && return 0
    kill -0 "$console_pid" 2>/dev/null || { grep -q -- "$pattern" "$log" && return 0; return 1; }
    sleep 0.1
  done
  return 1
}

await '^started:' 30 || { echo "demo: the process did not come up"; exit 1; }

send "# no handler: failure reply 6 without payload"
send "raw 3 010203"
send "# cbData 0: one log line, never answered"
send "empty 4"
send "browse-departments text1=departments value=0x1122334455667788 code=100 objdata=0xD1"
send "browse-pcs text1=pcs text2=Engineering code=101 objdata=0xD2 partial=LAB"
send "browse-pcs text1=pcs code=102 objdata=0xD3 flags=0x100 partial=SALES-02"
send "# the agent refuses to browse anything but departments or pcs: browse failure"
send "browse-departments text1=printers value=5 code=103 objdata=0xD4"
send "ip-ranges text1=ranges value=42 code=200 echo=0xEC text5=end"
send "# recipients: a success sends nothing, a failure sends 6; the next command's reply shows which"
send "recipients text5=Sales"
send "raw 3 00"
send "recipients text4=fail:execute"
send "wait-replies 8 20000"
send "log"
send "visible"
await '^visible:' 60 || { echo "demo: the script did not get through"; exit 1; }

step "screenshot of the log window"
title="Tolv Gateway Comms - $server"
capture() {  # picture file
  if ! import -window "$title" "$1" 2>/dev/null; then
    import -window root "$1"
    if geometry=$(xwininfo -name "$title" 2>/dev/null); then
      x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
      y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
      w=$(sed -n 's/.*Width: *//p' <<<"$geometry")
      h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
      convert "$1" -crop "${w}x${h}+${x}+${y}" +repage "$1"
    fi
  fi
}
# A picture of one or two colours is a window not painted yet: try again.
capture_painted() {  # picture file
  for attempt in 1 2 3 4 5; do
    capture "$1"
    colours=$(identify -format '%k' "$1" 2>/dev/null || echo 0)
    [ "$colours" -gt 2 ] && break
    echo "demo: the window looks unpainted ($colours colours), again in a second"
    sleep 1
  done
  echo "saved $1"
}
capture_painted "$out/log-window.png"
# The window shows the first lines of the log; the failures come last. A
# click into the list and the End key scroll it to the newest line.
if geometry=$(xwininfo -name "$title" 2>/dev/null); then
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
  w=$(sed -n 's/.*Width: *//p' <<<"$geometry")
  h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1 sleep 0.3 key End sleep 0.5
  capture_painted "$out/log-window-end.png"
else
  echo "demo: the log window was not found for the picture of its end"
fi

step "releasing the close mutex: the process ends within about a tick of its 100 ms timer"
send "release"
send "wait-exit 20000"
send "quit"
exec 3>&-
wait "$console_pid" || true
sleep 0.2
kill "$tail_pid" 2>/dev/null || true
tail_pid=

status=$(sed -n 's/^gwconsole ended with status //p' "$log")
code=$(grep '^exit code' "$log" || true)

# The x86 pair: its agent registered beside the x64 one (regsvr32 takes the
# DLL's bitness), the same departments browse, and its reply beside the x64
# one without the sender's window handle, which differs between runs.
same=no
browse="browse-departments text1=departments value=0x1122334455667788 code=100 objdata=0xD1"
reply_100() { grep -m 1 '^reply [0-9]*: code=100 ' "$1" | sed 's/^reply [0-9]*: //; s/ from=0x[0-9A-Fa-f]* / /'; }
if [ "$agent" = yes ] && [ -f "$dist86/TolvGatewayAgent.dll" ]; then
  step "x86: registering the x86 agent beside the x64 one"
  agent/register-agent.sh "$dist86/TolvGatewayAgent.dll" 8>&-
  log86=$out/gwconsole-x86.log
  step "x86: gwconsole (x86) $server-X86 starts the x86 TolvGWComms.exe and sends the same browse"
  printf '%s\n' "$browse" "wait-replies 1 20000" "release" "wait-exit 20000" "quit" |
    wine "$dist86/gwconsole.exe" --timeout 20000 "$server-X86" 8>&- 2>&1 | sed -u 's/\r$//' >"$log86" || true
  cat "$log86"
  x64_reply=$(reply_100 "$log")
  x86_reply=$(reply_100 "$log86")
  if [ -n "$x64_reply" ] && [ "$x64_reply" = "$x86_reply" ]; then
    same=yes
    echo "the x86 process's reply equals the x64 one: $x86_reply"
  else
    printf 'the replies differ:\n  x64: %s\n  x86: %s\n' "${x64_reply:-none}" "${x86_reply:-none}"
  fi
fi

step "done: TolvGWComms.exe ${code:-did not report an exit code}; gwconsole status ${status:-?}; agent registered: $agent; x86 reply equals x64: $same"
[ "${status:-1}" = 0 ] && [ -n "$code" ] && [ -f "$out/log-window.png" ] && { [ "$agent" = no ] || [ "$same" = yes ]; }
