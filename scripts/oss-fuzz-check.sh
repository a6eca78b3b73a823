#!/usr/bin/env bash
# Runs scripts/oss-fuzz-build.sh as OSS-Fuzz would, with local clang values
# (AddressSanitizer and UndefinedBehaviorSanitizer, libFuzzer), then each
# built target once over the seeds unpacked from its <target>_seed_corpus.zip,
# so that the OSS-Fuzz build cannot rot. Fails if the build or any input fails.
set -u -o pipefail
cd "$(dirname "$0")/.."
base=$PWD/build/oss-fuzz
flags="-O1 -fno-omit-frame-pointer -gline-tables-only -fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
export CC=clang CXX=clang++ CFLAGS="$flags" CXXFLAGS="$flags" LIB_FUZZING_ENGINE=-fsanitize=fuzzer
export OUT=$base/out WORK=$base
TOLV_WERROR=ON scripts/oss-fuzz-build.sh || exit 1
status=0
for zip in "$OUT"/*_seed_corpus.zip; do
  t=$(basename "$zip" _seed_corpus.zip)
  seeds=$base/seeds/$t
  rm -rf "$seeds" && mkdir -p "$seeds"
  python3 -m zipfile -e "$zip" "$seeds"
  count=$(ls "$seeds" | wc -l)
  # -runs=0: every seed once, no fuzzing.
  if ASAN_OPTIONS=detect_leaks=1 "$OUT/$t" -runs=0 "$seeds" >"$base/$t.log" 2>&1; then
    echo "oss-fuzz $t: $count seeds from ${t}_seed_corpus.zip run once, no findings"
  else
    echo "oss-fuzz $t: FAILED over its $count seeds (log: $base/$t.log)"
    tail -20 "$base/$t.log"
    status=1
  fi
done
exit $status
