#!/usr/bin/env bash
# Clang's source-based coverage of the host suites: builds build/host-coverage,
# runs every host test with a raw profile per process, merges them and prints
# lines and branches covered per folder of the product (tests, fuzz and bench
# are what measures, not what is measured). The whole report per file is
# left in build/host-coverage/coverage/report.txt.
set -eu -o pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
tree=build/host-coverage
out=$tree/coverage

cmake --preset host-coverage >/dev/null
cmake --build --preset host-coverage -j "$jobs" >"$tree.build.log" 2>&1 ||
  { tail -n 40 "$tree.build.log"; echo "coverage: the build failed (whole log: $tree.build.log)"; exit 1; }
rm -rf "$out"
mkdir -p "$out/raw"
# %p and %m: one file per process and binary, so parallel tests never share one.
LLVM_PROFILE_FILE=$PWD/$out/raw/%p-%m.profraw ctest --preset host-coverage -j "$jobs" >"$out/ctest.log" 2>&1 ||
  { grep -E 'tests passed|Failed|\*\*\*' "$out/ctest.log" | tail -n 20; echo "coverage: host tests failed"; exit 1; }
grep -E 'tests passed' "$out/ctest.log"
llvm-profdata merge -sparse "$out"/raw/*.profraw -o "$out/merged.profdata"

# Every instrumented executable of the tree that a test may have run.
objects=()
while IFS= read -r exe; do
  objects+=(-object "$exe")
done < <(find "$tree" -type f -perm -u+x ! -path '*/CMakeFiles/*' ! -name '*.so' ! -name '*.sh' |
         while read -r f; do head -c 4 "$f" | grep -q $'\x7fELF' && echo "$f"; done | sort)
[ ${#objects[@]} -gt 0 ] || { echo "coverage: no instrumented executables in $tree"; exit 1; }

ignore='(^|/)(tests|fuzz|bench|build)/|^/usr/'
llvm-cov report -instr-profile="$out/merged.profdata" "${objects[@]}" \
  -ignore-filename-regex="$ignore" >"$out/report.txt"
llvm-cov export -summary-only -instr-profile="$out/merged.profdata" "${objects[@]}" \
  -ignore-filename-regex="$ignore" >"$out/summary.json"

python3 - "$out/summary.json" "$PWD" <<'EOF'
import json, os, sys
data = json.load(open(sys.argv[1]))
root = sys.argv[2].rstrip('/') + '/'
folders = {}
for entry in data['data'][0]['files']:
    name = entry['filename']
    rel = name[len(root):] if name.startswith(root) else name
    folder = rel.split('/')[0] if '/' in rel else '.'
    s = entry['summary']
    f = folders.setdefault(folder, [0, 0, 0, 0])
    f[0] += s['lines']['covered']; f[1] += s['lines']['count']
    f[2] += s['branches']['covered']; f[3] += s['branches']['count']
def pct(a, b):
    return f"{100.0 * a / b:5.1f} %" if b else "    -  "
print(f"{'folder':<10} {'lines':>16} {'':>7}  {'branches':>14} {'':>7}")
total = [0, 0, 0, 0]
for folder in sorted(folders):
    f = folders[folder]
    total = [t + v for t, v in zip(total, f)]
    print(f"{folder:<10} {f[0]:>7} / {f[1]:<6} {pct(f[0], f[1])}  {f[2]:>6} / {f[3]:<5} {pct(f[2], f[3])}")
print(f"{'all':<10} {total[0]:>7} / {total[1]:<6} {pct(total[0], total[1])}  {total[2]:>6} / {total[3]:<5} {pct(total[2], total[3])}")
EOF
echo "per file: $out/report.txt"
