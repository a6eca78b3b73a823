#!/usr/bin/env bash
# Runs one fuzz target for a while:
#   run-fuzz.sh <binary> <seed dir> <work dir> <seconds> [workers]
# New inputs go to the work dir; the seed dir is only read. With more than
# one worker, that many fuzzer processes run side by side over the shared
# work corpus, each taking in what the others add, in rounds of fresh
# processes; their executions are summed over workers and rounds.
# (libFuzzer's fork mode was slower per core: its early jobs last a second
# or two each, and every job first runs its share of the corpus.)
# A finding leaves its input in the work dir's findings/ folder and fails
# the run.
set -u -o pipefail
binary=$(realpath "$1") seeds=$(realpath "$2") work=$3 seconds=$4 workers=${5:-1}
name=$(basename "$binary")
mkdir -p "$work/corpus" "$work/findings"
work=$(realpath "$work")
log=$work/last-run.log
rm -f "$work"/worker-*.log "$log"
start=$SECONDS
# A target's own settings (as OSS-Fuzz reads them) sit beside this script.
max_len=8192
settings=$(dirname "$(realpath "$0")")/$name.options
if [ -f "$settings" ]; then
  max_len=$(sed -n 's/^max_len *= *\([0-9]*\).*/\1/p' "$settings")
fi
options=(-timeout=25 -rss_limit_mb=4096 -max_len="$max_len" -print_final_stats=1
         -artifact_prefix="$work/findings/")
finding_count() { ls "$work/findings" | wc -l; }
no_findings() { [ "$(finding_count)" -eq 0 ]; }
if [ "$workers" -gt 1 ]; then
  # In rounds of FUZZ_ROUND_SECONDS (default 300) with fresh processes: a
  # worker slows down the longer it lives (to 5 k per second after 15
  # minutes where a fresh one over the same corpus runs at 9 k).
  round_seconds=${FUZZ_ROUND_SECONDS:-300}
  left=$seconds round=0 status=0
  while [ "$left" -gt 0 ] && [ "$status" -eq 0 ] && no_findings; do
    this_round=$((left < round_seconds ? left : round_seconds))
    # Each worker writes fuzz-<n>.log in the current folder. Workers take in
    # each other's finds every 10 s rather than every second: each reload
    # lists the corpus folder, which every worker adds to.
    (cd "$work" && "$binary" "$work/corpus" "$seeds" "${options[@]}" -max_total_time="$this_round" \
                    -reload=10 -jobs="$workers" -workers="$workers") >>"$log" 2>&1
    status=$?
    for ((n = 0; n < workers; n++)); do
      [ -f "$work/fuzz-$n.log" ] && mv "$work/fuzz-$n.log" "$work/worker-$round-$n.log"
    done
    # Every worker kept what was new to it: keep one input per feature, so
    # the next round starts small.
    if [ "$status" -eq 0 ] && no_findings; then
      rm -rf "$work/corpus.merged" && mkdir "$work/corpus.merged"
      if "$binary" -merge=1 "$work/corpus.merged" "$work/corpus" >"$work/merge.log" 2>&1; then
        rm -rf "$work/corpus" && mv "$work/corpus.merged" "$work/corpus"
      else
        echo "$name: the corpus could not be merged (kept as it is); see $work/merge.log" >&2
      fi
    fi
    left=$((left - this_round)) round=$((round + 1))
  done
  elapsed=$((SECONDS - start))
  worker_logs=("$work"/worker-*.log)
else
  "$binary" "$work/corpus" "$seeds" "${options[@]}" -max_total_time="$seconds" >"$log" 2>&1
  status=$?
  elapsed=$((SECONDS - start))
  worker_logs=("$log")
fi
execs=$(cat "${worker_logs[@]}" 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' |
        awk '{ sum += $1 } END { print sum + 0 }')
# Coverage: the highest any worker reached (they share one corpus).
cov=$(cat "${worker_logs[@]}" 2>/dev/null | grep -o 'cov: [0-9]*' | sort -t' ' -k2 -n | tail -1)
corpus=$(ls "$work/corpus" | wc -l)
findings=$(finding_count)
[ "$findings" -gt 0 ] && status=1
rate=$(( execs / (elapsed > 0 ? elapsed : 1) / workers ))
# 72: libFuzzer stopped by a signal (Ctrl-C) with nothing found.
if [ $status -eq 72 ] && [ "$findings" -eq 0 ]; then
  echo "$name: interrupted after $elapsed s: $execs executions on $workers worker(s), $cov, corpus $corpus inputs, no findings" | tee "$work/summary.txt"
elif [ $status -eq 0 ]; then
  echo "$name: $execs executions in $elapsed s on $workers worker(s) ($rate/s per worker), $cov, corpus $corpus inputs, no findings" | tee "$work/summary.txt"
else
  echo "$name: FINDING after $elapsed s (exit $status); input in $work/findings/" | tee "$work/summary.txt"
  cat "${worker_logs[@]}" 2>/dev/null | grep -E 'FINDING|ERROR|SUMMARY|==[0-9]+==|^ *#[0-9]+ ' | head -40
fi
exit $status
