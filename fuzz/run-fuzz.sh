#!/usr/bin/env bash
# Runs one fuzz target for a while:
#   run-fuzz.sh <binary> <seed dir> <work dir> <seconds> [workers]
# New inputs go to the work dir; the seed dir is only read. With more than
# one worker libFuzzer's fork mode runs that many processes over the shared
# corpus and sums their executions. A finding leaves its input in the work
# dir's findings/ folder and fails the run.
set -u -o pipefail
binary=$1 seeds=$2 work=$3 seconds=$4 workers=${5:-1}
name=$(basename "$binary")
mkdir -p "$work/corpus" "$work/findings"
log=$work/last-run.log
start=$SECONDS
fork=()
[ "$workers" -gt 1 ] && fork=(-fork="$workers")
"$binary" "$work/corpus" "$seeds" "${fork[@]}" \
  -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len=8192 \
  -print_final_stats=1 -artifact_prefix="$work/findings/" >"$log" 2>&1
status=$?
elapsed=$((SECONDS - start))
if [ "$workers" -gt 1 ]; then
  # Fork mode: each status line starts with the executions summed over workers.
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1)
  execs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$last")
  crashes=$(sed -n 's/.*oom\/timeout\/crash: \([0-9/]*\).*/\1/p' <<<"$last")
  [ "${crashes:-0/0/0}" != "0/0/0" ] && status=1
else
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
fi
cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
corpus=$(ls "$work/corpus" | wc -l)
findings=$(ls "$work/findings" | wc -l)
[ "$findings" -gt 0 ] && status=1
rate=$(( ${execs:-0} / (elapsed > 0 ? elapsed : 1) / workers ))
# 72: libFuzzer stopped by a signal (Ctrl-C) with nothing found.
if [ $status -eq 72 ] && [ "$findings" -eq 0 ]; then
  echo "$name: interrupted after $elapsed s: ${execs:-?} executions on $workers worker(s), $cov, corpus $corpus inputs, no findings" | tee "$work/summary.txt"
elif [ $status -eq 0 ]; then
  echo "$name: ${execs:-?} executions in $elapsed s on $workers worker(s) ($rate/s per worker), $cov, corpus $corpus inputs, no findings" | tee "$work/summary.txt"
else
  echo "$name: FINDING after $elapsed s (exit $status); input in $work/findings/" | tee "$work/summary.txt"
  grep -E 'FINDING|ERROR|SUMMARY|==[0-9]+==|^ *#[0-9]+ ' "$log" | head -40
fi
exit $status
