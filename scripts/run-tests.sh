#!/usr/bin/env bash
# The whole test run: host, clang-tidy, the format of changed lines, host
# with sanitizers (64- and 32-bit), fuzzers, Windows x64 and Windows x86
# under Wine, then the release archives.
# Every suite runs even when an earlier one failed; the exit code is non-zero
# if any build or suite failed.
set -u -o pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
status=0
summary=()
# scripts/wine-run.sh notes each test binary it had to start a second time.
retry_log=build/logs/wine-retries.log
rm -f "$retry_log"

run_suite() {  # name, then the command
  local name=$1; shift
  local log=build/logs/$name.log
  mkdir -p build/logs
  echo "=== $name"
  local start=$SECONDS
  local rc=0
  "$@" 2>&1 | tee "$log" || rc=1
  # CTest's closing line, or the last line of a suite that is no CTest run.
  local said
  said=$(grep -E 'tests passed|tests failed' "$log" | tail -1)
  [ -n "$said" ] || said=$(tail -n 1 "$log")
  if [ $rc -eq 0 ]; then
    summary+=("$name: $said ($((SECONDS - start)) s)")
  else
    status=1
    summary+=("$name: FAILED: $said ($((SECONDS - start)) s)")
  fi
}

build_and_test() {  # preset, ctest wrapper...
  local preset=$1; shift
  cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j "$jobs" &&
    { [[ "$preset" != windows* ]] || cmake --install "build/$preset" >/dev/null; } &&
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

# The release: make dist and the check of what it wrote (planted faults),
# a second run (and two signed ones) byte for byte, and both releases
# installed, used and removed in a fresh Wine prefix as INSTALL.txt says.
dist_and_check() {
  local rc=0
  scripts/dist.sh || return 1
  tests/scripts/check_dist_test.sh || rc=1
  tests/scripts/reproducible_dist_test.sh || rc=1
  tests/scripts/release_install_test.sh || rc=1
  return $rc
}

run_suite host build_and_test host
# clang-tidy over the product sources of the host tree (about 10 s on three
# cores): fails on any finding that is not suppressed at its line.
run_suite tidy env JOBS="$jobs" scripts/tidy.sh
# clang-format over the lines changed since the branch left main (FORMAT_BASE
# names another base); the rest of the tree is not looked at.
run_suite format scripts/format-check.sh
run_suite host-asan build_and_test host-asan env
# The same with 32-bit pointers (-m32): the x86 product's logic under the
# sanitizers, which the 32-bit Windows build cannot have.
run_suite host-asan-x86 build_and_test host-asan-x86 env
run_suite fuzz fuzz_short
# Each Windows tree's cross-bitness tests drive the other tree's programs, so
# the x86 tree is built before the x64 suites run (its own suite builds again,
# which then has nothing to do). A failed build fails those tests, and the run.
cmake --preset windows-x86 >/dev/null && cmake --build --preset windows-x86 -j "$jobs" ||
  { status=1; summary+=("windows-x86: FAILED to build before the x64 suites"); }
run_suite windows build_and_test windows scripts/with-display.sh
# The x86 suites share the x64 ones' WoW64 prefix (and so the ProgID keys of
# the agent's registration): they run after them, never beside them. Each
# suite has a display of its own; the wineserver of the first, bound to its
# display, is ended before the next starts.
# The side-by-side registration test's prefix (tests/e2e_bitness) is one for
# both trees too, and its server is ended the same way.
end_wineserver() {
  ( export TOLV_WINE_ROOT=$PWD/build/wine; . scripts/wine-env.sh
    wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; true )
  [ -d build/wine-side-by-side/prefix ] &&
    ( export TOLV_WINE_ROOT=$PWD/build/wine-side-by-side; . scripts/wine-env.sh
      wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; true )
  true
}
end_wineserver
run_suite windows-x86 build_and_test windows-x86 scripts/with-display.sh
# The release archives from both trees, and the check that reads them.
run_suite dist dist_and_check

retries=$(cat "$retry_log" 2>/dev/null | wc -l)
retry_line="wine-run retries: $retries"
[ "$retries" -eq 0 ] || retry_line+=" (each in $retry_log)"
summary+=("$retry_line")

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
exit $status
