#!/usr/bin/env bash
# Runs every fuzz target side by side for FUZZ_SECONDS (first argument) each,
# from the committed seeds; prints one line per target and fails on a finding.
# Expects the host-fuzz tree built (make fuzz does that).
set -u
cd "$(dirname "$0")/.."
seconds=${1:-300}
build=${FUZZ_BUILD:-build/host-fuzz}
targets=(fuzz_commands fuzz_stream fuzz_variant)
pids=()
for t in "${targets[@]}"; do
  fuzz/run-fuzz.sh "$build/fuzz/$t" "fuzz/corpus/$t" "$build/fuzz/work/$t" "$seconds" >"$build/fuzz/$t.summary" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$build/fuzz/${targets[$i]}.summary"
done
exit $status
