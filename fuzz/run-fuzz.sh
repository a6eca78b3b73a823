#!/usr/bin/env bash
# Runs one fuzz target for a while:
#   run-fuzz.sh <binary> <seed dir> <work dir> <seconds> [workers]
# New inputs go to the work dir; the seed dir is only read. With more than
# one worker, that many fuzzer processes run side by side over the shared
# work corpus, each taking in what the others add; their executions are
# summed. (libFuzzer's fork mode was slower per core: its early jobs last a
# second or two each, and every job first runs its share of the corpus.)
# A finding leaves its input in the work dir's findings/ folder and fails
# the run.
set -u -o pipefail
binary=$(realpath "$1") seeds=$(realpath "$2") work=$3 seconds=$4 workers=${5:-1}
name=$(basename "$binary")
mkdir -p "$work/corpus" "$work/findings"
work=$(realpath "$work")
log=$work/last-run.log
rm -f "$work"/worker-*.log
start=$SECONDS
# A target's own settings (as OSS-Fuzz reads them) sit beside this script.
max_len=8192
settings=$(dirname "$(realpath "$0")")/$name.options
if [ -f "$settings" ]; then
  max_len=$(sed -n 's/^max_len *= *\([0-9]*\).*/\1/p' "$settings")
fi
options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len="$max_len"
         -print_final_stats=1 -artifact_prefix="$work/findings/")
if [ "$workers" -gt 1 ]; then
  # Each worker writes fuzz-<n>.log in the current folder. Workers take in
  # each other's finds every 10 s rather than every second: each reload
  # lists the corpus folder, which every worker adds to.
  (cd "$work" && "$binary" "$work/corpus" "$seeds" "${options[@]}" -reload=10 \
                  -jobs="$workers" -workers="$workers") >"$log" 2>&1
  status=$?
  elapsed=$((SECONDS - start))
  for ((n = 0; n < workers; n++)); do
    [ -f "$work/fuzz-$n.log" ] && mv "$work/fuzz-$n.log" "$work/worker-$n.log"
  done
  worker_logs=("$work"/worker-*.log)
  # Every worker kept what was new to it: keep one input per feature, so the
  # next run starts small.
  if [ "$status" -eq 0 ] && [ "$(ls "$work/findings" | wc -l)" -eq 0 ]; then
    rm -rf "$work/corpus.merged" && mkdir "$work/corpus.merged"
    if "$binary" -merge=1 "$work/corpus.merged" "$work/corpus" >"$work/merge.log" 2>&1; then
      rm -rf "$work/corpus" && mv "$work/corpus.merged" "$work/corpus"
    else
      echo "$name: the corpus could not be merged (kept as it is); see $work/merge.log" >&2
    fi
  fi
else
  "$binary" "$work/corpus" "$seeds" "${options[@]}" >"$log" 2>&1
  status=$?
  elapsed=$((SECONDS - start))
  worker_logs=("$log")
fi
execs=$(cat "${worker_logs[@]}" 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' |
        awk '{ sum += $1 } END { print sum + 0 }')
# Coverage: the highest any worker reached (they share one corpus).
cov=$(cat "${worker_logs[@]}" 2>/dev/null | grep -o 'cov: [0-9]*' | sort -t' ' -k2 -n | tail -1)
corpus=$(ls "$work/corpus" | wc -l)
findings=$(ls "$work/findings" | wc -l)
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
