#!/usr/bin/env bash
# clang-format (.clang-format) over the C and C++ lines that differ from a
# base, never over the rest of the tree: prints the change it would make and
# exits 1 when there is one. The base is FORMAT_BASE if set, else the commit
# where HEAD left main (git merge-base HEAD main, or origin/main), so on main
# itself only the lines not yet committed are looked at. Untracked files are
# not; a file counts once it is added. To apply the change:
# git clang-format "$(git merge-base HEAD main)".
set -u -o pipefail
cd "$(dirname "$0")/.."
base=${FORMAT_BASE:-}
if [ -z "$base" ]; then
  base=$(git merge-base HEAD main 2>/dev/null || git merge-base HEAD origin/main 2>/dev/null) ||
    { echo "format: no main or origin/main to compare with; set FORMAT_BASE"; exit 2; }
fi
git rev-parse --verify --quiet "$base^{commit}" >/dev/null || { echo "format: no commit $base"; exit 2; }
short=$(git rev-parse --short "$base")
# git clang-format exits 0 whether or not it has a change to show (LLVM 14):
# a diff in its output is the finding.
out=$(git clang-format --diff "$base" -- 2>&1) || { printf '%s\n' "$out"; echo "format: git clang-format failed"; exit 2; }
if ! printf '%s\n' "$out" | grep -q '^diff --git '; then
  echo "format: every changed line formatted (base $short)"
  exit 0
fi
printf '%s\n' "$out"
lines=$(printf '%s\n' "$out" | grep -E '^[-+]' | grep -vcE '^(\+\+\+|---) ')
echo "format: $lines diff lines to change against base $short (to apply: git clang-format $short)"
exit 1
