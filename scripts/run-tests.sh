#!/usr/bin/env bash
# The whole test run: host, host with sanitizers, Windows under Wine.
# Every suite runs even when an earlier one failed; the exit code is non-zero
# if any build or suite failed.
set -u -o pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
status=0
summary=()

run_suite() {  # name, then the command
  local name=$1; shift
  local log=build/logs/$name.log
  mkdir -p build/logs
  echo "=== $name"
  local start=$SECONDS
  if "$@" 2>&1 | tee "$log"; then
    summary+=("$name: $(grep -E 'tests passed|tests failed' "$log" | tail -1) ($((SECONDS - start)) s)")
  else
    status=1
    summary+=("$name: FAILED: $(grep -E 'tests passed|tests failed' "$log" | tail -1) ($((SECONDS - start)) s)")
  fi
}

build_and_test() {  # preset, ctest wrapper...
  local preset=$1; shift
  cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j "$jobs" &&
    { [ "$preset" != windows ] || cmake --install "build/$preset" >/dev/null; } &&
    "$@" ctest --preset "$preset" -j "$jobs"
}

# A short run of each fuzz target from its committed seeds (make fuzz runs
# longer), then the OSS-Fuzz build with local clang values, each target once
# over its packed seeds.
fuzz_short() {
  cmake --preset host-fuzz >/dev/null &&
    cmake --build --preset host-fuzz -j "$jobs" --target fuzz_all &&
    rm -f build/host-fuzz/fuzz/work/*/summary.txt &&
    { ctest --test-dir build/host-fuzz -L fuzz -j 3 --output-on-failure; local rc=$?
      cat build/host-fuzz/fuzz/work/*/summary.txt 2>/dev/null
      JOBS=$jobs scripts/oss-fuzz-check.sh 2>&1 | grep -E '^oss-fuzz|FAILED|error' || rc=1
      return $rc; }
}

run_suite host build_and_test host
run_suite host-asan build_and_test host-asan env
run_suite fuzz fuzz_short
run_suite windows build_and_test windows scripts/with-display.sh

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
exit $status
