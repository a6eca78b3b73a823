#!/usr/bin/env bash
# Builds the fuzz targets in the OSS-Fuzz convention, as OSS-Fuzz and
# ClusterFuzzLite call a project's build.sh: compilers and flags from $CC,
# $CXX, $CFLAGS and $CXXFLAGS (they bring the sanitizer and the coverage
# instrumentation), the fuzzing engine from $LIB_FUZZING_ENGINE. Into $OUT go
# each target, its seed corpus as <target>_seed_corpus.zip and its options
# (<target>.options). The CMake tree goes to $WORK (default build/oss-fuzz).
# Warnings stop the build only with TOLV_WERROR=ON (the local check sets it):
# a newer clang on the fuzzing service must not stop the fuzzing.
set -eu -o pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
: "${CC:?}" "${CXX:?}" "${CFLAGS?}" "${CXXFLAGS?}" "${LIB_FUZZING_ENGINE:?}" "${OUT:?}"
tree=${WORK:-$src/build/oss-fuzz}/tree
jobs=${JOBS:-$(nproc)}
targets=(fuzz_commands fuzz_stream fuzz_variant)

cmake -S "$src" -B "$tree" -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" \
  -DTOLV_FUZZ=ON -DTOLV_FUZZ_INSTRUMENT=OFF -DTOLV_FUZZ_ENGINE="$LIB_FUZZING_ENGINE" \
  -DTOLV_SANITIZE=OFF -DTOLV_OBSERVABLE_FAIL_STOP=ON -DTOLV_WERROR="${TOLV_WERROR:-OFF}" >/dev/null
cmake --build "$tree" -j "$jobs" --target fuzz_all

mkdir -p "$OUT"
for t in "${targets[@]}"; do
  cp "$tree/fuzz/$t" "$OUT/$t"
  rm -f "$OUT/${t}_seed_corpus.zip"
  # Flat: the seeds' own names, no folders.
  (cd "$src/fuzz/corpus/$t" && python3 -m zipfile -c "$OUT/${t}_seed_corpus.zip" $(ls))
  # The same settings as the project's own runs.
  cp "$src/fuzz/$t.options" "$OUT/$t.options"
done
echo "oss-fuzz build: ${targets[*]} in $OUT"
