#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS (first argument) each, one target
# after the other, each on FUZZ_JOBS workers (default: every core), from the
# committed seeds and what earlier runs found; prints one line per target and
# fails on a finding. Expects the host-fuzz tree built (make fuzz does that).
set -u
cd "$(dirname "$0")/.."
seconds=${1:-300}
jobs=${FUZZ_JOBS:-$(nproc)}
build=${FUZZ_BUILD:-build/host-fuzz}
targets=(${FUZZ_TARGETS:-fuzz_commands fuzz_stream fuzz_variant})
status=0
for t in "${targets[@]}"; do
  fuzz/run-fuzz.sh "$build/fuzz/$t" "fuzz/corpus/$t" "$build/fuzz/work/$t" "$seconds" "$jobs" \
    >"$build/fuzz/$t.summary" 2>&1 || status=1
  cat "$build/fuzz/$t.summary"
done
exit $status
