#!/usr/bin/env bash
# Runs one fuzz target for a while: run-fuzz.sh <binary> <seed dir> <work dir> <seconds>
# New inputs go to the work dir; the seed dir is only read. A finding leaves
# its input in the work dir's findings/ folder and fails the run.
set -u -o pipefail
binary=$1 seeds=$2 work=$3 seconds=$4
name=$(basename "$binary")
mkdir -p "$work/corpus" "$work/findings"
log=$work/last-run.log
start=$SECONDS
"$binary" "$work/corpus" "$seeds" \
  -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len=8192 \
  -print_final_stats=1 -artifact_prefix="$work/findings/" >"$log" 2>&1
status=$?
execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
corpus=$(ls "$work/corpus" | wc -l)
if [ $status -eq 0 ]; then
  echo "$name: ${execs:-?} executions in $((SECONDS - start)) s, $cov, corpus $corpus inputs, no findings" | tee "$work/summary.txt"
else
  echo "$name: FINDING after $((SECONDS - start)) s (exit $status); input in $work/findings/" | tee "$work/summary.txt"
  grep -E 'FINDING|ERROR|SUMMARY|==[0-9]+==|^ *#[0-9]+ ' "$log" | head -40
fi
exit $status
