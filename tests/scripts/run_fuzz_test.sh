#!/usr/bin/env bash
# What fuzz/run-fuzz.sh reports for one worker and for several: a target
# with a planted fault must fail the run with its input kept in findings/;
# a sound one must pass with the executions of every worker in every round
# summed and the shared corpus merged. Two small targets, built here with
# the given clang.
#   run_fuzz_test.sh <clang++>
set -u
cxx=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/target.cpp" <<'TARGET'
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#ifdef PLANTED_FAULT
  if (size >= 4 && std::memcmp(data, "FUZZ", 4) == 0) std::abort();
#endif
  volatile int branches = 0;
  for (std::size_t i = 0; i < size && i < 8; ++i) if (data[i] > 'm') ++branches;
  return 0;
}
TARGET
"$cxx" -g -O1 -fsanitize=fuzzer "$work/target.cpp" -o "$work/sound" || exit 1
"$cxx" -g -O1 -fsanitize=fuzzer -DPLANTED_FAULT "$work/target.cpp" -o "$work/faulty" || exit 1
mkdir -p "$work/seeds" && printf 'FUZ' >"$work/seeds/near"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# target, workers, seconds, seconds per round, expected exit code
while read -r target workers seconds round want_rc; do
  case_dir=$work/run-$target-$workers-$round
  out=$(FUZZ_ROUND_SECONDS=$round "$root/fuzz/run-fuzz.sh" "$work/$target" "$work/seeds" "$case_dir" "$seconds" "$workers" 2>&1)
  rc=$?
  label="$target on $workers worker(s)"
  [ "$rc" -eq "$want_rc" ] || fail "$label: exit $rc, wanted $want_rc: $out"
  findings=$(ls "$case_dir/findings" | wc -l)
  if [ "$want_rc" -ne 0 ]; then
    [ "$findings" -gt 0 ] || fail "$label: no input kept in findings/"
    grep -q FINDING <<<"$out" || fail "$label: the summary does not name the finding: $out"
    continue
  fi
  [ "$findings" -eq 0 ] || fail "$label: findings/ holds $findings files"
  execs=$(sed -n 's/^[a-z]*: \([0-9]*\) executions in .*/\1/p' <<<"$out")
  logs=("$case_dir/last-run.log") want_logs=1
  if [ "$workers" -gt 1 ]; then
    logs=("$case_dir"/worker-*.log) want_logs=$((workers * ((seconds + round - 1) / round)))
  fi
  [ "${#logs[@]}" -eq "$want_logs" ] || fail "$label: ${#logs[@]} worker logs, wanted $want_logs"
  summed=$(cat "${logs[@]}" | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{ s += $1 } END { print s + 0 }')
  [ -n "$execs" ] && [ "$execs" -gt 0 ] && [ "$execs" -eq "$summed" ] ||
    fail "$label: reported '${execs}' executions, the worker logs hold $summed: $out"
  corpus=$(ls "$case_dir/corpus" | wc -l)
  [ "$corpus" -gt 0 ] || fail "$label: the corpus is empty"
  [ ! -d "$case_dir/corpus.merged" ] || fail "$label: the merge left corpus.merged behind"
done <<'CASES'
faulty 1 60 300 1
faulty 3 60 300 1
sound 1 3 300 0
sound 3 3 300 0
sound 2 4 2 0
CASES
[ "$failures" -eq 0 ] && echo "run-fuzz.sh: every case as expected"
exit $((failures > 0))
