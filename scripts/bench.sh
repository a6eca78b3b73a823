#!/usr/bin/env bash
# `make bench`: builds the benchmarks, runs every one of them and writes the
# tables of docs/PERFORMANCE.md (between its generated-section markers).
#
# Figures are taken only as ratios against baselines measured in this same
# run; the raw outputs stay in build/bench-results/ for whoever wants the
# absolute numbers of this machine.
#
# The channel runs use a Wine prefix of their own (build/bench-wine): they
# switch the log window's visibility setting and Wine's theme there, which
# must not reach the tests that share build/wine.
#
#   scripts/bench.sh            everything (make bench; about 20 minutes)
#   BENCH_QUICK=1 scripts/bench.sh   short rounds, to try the pipeline (make bench-quick):
#                                    the report goes to build/bench-results/PERFORMANCE-quick.md
#                                    and docs/ stays as the last full run left it
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
out=$root/build/bench-results
host=$root/build/bench-host
win=$root/build/bench-win
# The Windows programs, all found through $win.
client=$win/bench/channel_bench.exe
echo_server=$win/bench/echo_server.exe
gw=$win/process/TolvGWComms.exe
gw_kept=$win/bench/TolvGWComms_kept.exe
gw_standin=$win/bench/TolvGWComms_standin.exe
gw_crtheap=$win/bench/TolvGWComms_crtheap.exe
gw_standin_crtheap=$win/bench/TolvGWComms_standin_crtheap.exe
agent_dll=$win/agent/TolvGatewayAgent.dll
# The x86 build of the process (and its agent, registered beside the x64 one).
win_x86=$root/build/bench-win-x86
gw_x86=$win_x86/process/TolvGWComms.exe
agent_dll_x86=$win_x86/agent/TolvGatewayAgent.dll
export TOLV_WINE_ROOT=$root/build/bench-wine
quick=${BENCH_QUICK:-0}
jobs=${JOBS:-$(nproc)}

settings_key='HKCU\SOFTWARE\Brackwater Ltd\Orlenza\NotificationConsole\Settings'
theme_key='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'

# Both keys are per-user settings, which both registry views share; named anyway.
wine_reg() { "$root/scripts/wine-run.sh" reg "$@" /reg:64 >/dev/null; }

# The channel part, inside one X display.
channel() {
  local seconds=2 reps=8 burst=4000 probe=2000 fault_commands=40 mixed=10000 mixed_long=100000
  if [ "$quick" = 1 ]; then seconds=0.2 reps=3 burst=500 probe=100 fault_commands=5 mixed=600 mixed_long=1500; fi
  # Hidden: both baselines, B2 without its repaints and B2 answering from its
  # queue, the process and its two variants, rounds alternating between all
  # seven, so every share of the round trip is a difference of two figures
  # of this one run; in the same rounds the process on the CRT's heap and
  # the x86 process.
  local hidden=(--server "echo=$echo_server" --server "echo_log=$echo_server|--log-lines auto"
    --server "echo_log_norepaint=$echo_server|--log-lines auto --no-repaint"
    --server "echo_log_queued=$echo_server|--log-lines auto --queued" --server "process=$gw"
    --server "process_kept=$gw_kept" --server "process_standin=$gw_standin" --server "process_crtheap=$gw_crtheap"
    --server "process_x86=$gw_x86")
  local shown=(--server "echo=$echo_server|--show" --server "echo_log=$echo_server|--log-lines auto --show"
    --server "process=$gw")

  wine_reg add "$settings_key" /v ShowGWComms /t REG_SZ /d 0 /f
  "$root/scripts/wine-run.sh" "$client" "${hidden[@]}" --seconds "$seconds" --reps "$reps" \
    --burst "$burst" --com-probe "$probe" --tag hidden >"$out/channel-hidden.tsv"

  # Page faults per command, in runs of one size and in mixed order, on
  # servers started for them.
  local faulting=(--server "echo=$echo_server" --server "echo_log_queued=$echo_server|--log-lines auto --queued"
    --server "process_standin=$gw_standin" --server "process_kept=$gw_kept" --server "process=$gw"
    --server "process_crtheap=$gw_crtheap" --server "process_x86=$gw_x86")
  "$root/scripts/wine-run.sh" "$client" "${faulting[@]}" --commands browse,ipranges --mode faults \
    --fault-commands "$fault_commands" --tag faults >"$out/channel-faults.tsv"

  # Memory under mixed traffic, up to 32 commands in flight: the variants
  # that each leave out one suspect over $mixed commands, then the process
  # over $mixed_long.
  local mixing=(--server "echo_log_queued=$echo_server|--log-lines auto --queued"
    --server "process_standin_crtheap=$gw_standin_crtheap" --server "process_crtheap=$gw_crtheap"
    --server "process_standin=$gw_standin" --server "process=$gw")
  "$root/scripts/wine-run.sh" "$client" "${mixing[@]}" --mode mixed --in-flight 32 --mixed "$mixed" \
    --mem-every $((mixed / 10)) --tag mixed >"$out/channel-mixed.tsv"
  "$root/scripts/wine-run.sh" "$client" --server "process=$gw" --mode mixed --in-flight 32 \
    --mixed "$mixed_long" --mem-every $((mixed_long / 20)) --tag mixed_long >"$out/channel-mixed-long.tsv"

  # Shown, with Wine's theme on, then off. ThemeActive is read when a process
  # loads the theme library, so every server started after the change sees it.
  wine_reg add "$settings_key" /v ShowGWComms /t REG_SZ /d 1 /f
  local theme
  for theme in 1 0; do
    wine_reg add "$theme_key" /v ThemeActive /t REG_SZ /d "$theme" /f
    "$root/scripts/wine-run.sh" "$client" "${shown[@]}" --sizes 64,65536 --seconds "$seconds" --reps "$reps" \
      --tag "shown_theme$theme" >"$out/channel-shown-theme$theme.tsv"
  done
  wine_reg add "$theme_key" /v ThemeActive /t REG_SZ /d 1 /f
  wine_reg add "$settings_key" /v ShowGWComms /t REG_SZ /d 0 /f
}

if [ "${1:-}" = --channel-only ]; then
  channel
  exit 0
fi

scripts/install-deps.sh >/dev/null
mkdir -p "$out"
rm -f "$out"/*.tsv "$out"/*.json "$out"/*.txt

echo "== building (native: $host, Windows: $win)"
cmake --preset host -B "$host" >/dev/null
cmake --build "$host" -j "$jobs" --target stream_bench stream_bench_harness channel_path >/dev/null
cmake --preset windows -B "$win" >/dev/null
cmake --build "$win" -j "$jobs" --target channel_bench echo_server stream_bench_harness channel_path \
  TolvGWComms TolvGWComms_kept TolvGWComms_standin TolvGWComms_crtheap TolvGWComms_standin_crtheap \
  TolvGatewayAgent >/dev/null
cmake --preset windows-x86 -B "$win_x86" >/dev/null
cmake --build "$win_x86" -j "$jobs" --target TolvGWComms TolvGatewayAgent >/dev/null
agent/register-agent.sh "$agent_dll" >/dev/null
agent/register-agent.sh "$agent_dll_x86" >/dev/null

min_time=0.2 min_ms=50 path_commands=20000 profile_commands=200
if [ "$quick" = 1 ]; then min_time=0.01 min_ms=5 path_commands=1000 profile_commands=20; fi

echo "== stream and string, native (Google Benchmark, to check our harness against)"
"$host/bench/stream_bench" --benchmark_min_time="$min_time" --benchmark_format=json \
  --benchmark_out="$out/stream-native.json" --benchmark_out_format=json >/dev/null
echo "== stream and string, native (our harness: the figures of the tables)"
"$host/bench/stream_bench_harness" --min-ms "$min_ms" >"$out/stream-native-harness.tsv"
echo "== stream and string, under Wine (our harness)"
scripts/wine-run.sh "$win/bench/stream_bench_harness.exe" --min-ms "$min_ms" >"$out/stream-wine.tsv"

echo "== the process's own work per command, native and under Wine"
"$host/bench/channel_path" --commands "$path_commands" >"$out/path-native.tsv"
# Its last word finds its Linux process, for the page faults.
scripts/wine-run.sh "$win/bench/channel_path.exe" --commands "$path_commands" --faults-tag "channel_path_$$" \
  >"$out/path-wine.tsv"

if command -v valgrind >/dev/null; then
  echo "== profiles (callgrind, native build of the same code paths)"
  for c in browse:64 browse:65536 browse:1048576 ipranges:64 ipranges:65536 ipranges:1048576 unknown:64; do
    cmd=${c%:*} size=${c#*:}
    valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.$cmd.$size" \
      "$host/bench/channel_path" --commands "$profile_commands" --sizes "$size" --only "$cmd" >/dev/null 2>&1
    callgrind_annotate --inclusive=yes --threshold=100 --auto=no "$out/callgrind.$cmd.$size" >"$out/profile-$cmd-$size.txt" 2>/dev/null
    rm -f "$out/callgrind.$cmd.$size"
  done
fi

echo "== the channel under Wine (own prefix $TOLV_WINE_ROOT)"
scripts/with-display.sh "$0" --channel-only

echo "== writing docs/PERFORMANCE.md and its charts"
# The charts need matplotlib (Debian's python3-matplotlib); a python3 that
# comes first on PATH (pyenv and the like) may not have it.
python=python3
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import matplotlib' 2>/dev/null; then python=$candidate; break; fi
done
report=docs/PERFORMANCE.md
if [ "$quick" = 1 ]; then
  # Too noisy to quote: a report of its own beside the raw figures.
  report=$out/PERFORMANCE-quick.md
  cp docs/PERFORMANCE.md "$report"
fi
"$python" bench/report.py "$out" "$report"
echo "done: $report; raw figures in $out"
