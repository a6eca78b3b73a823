#!/usr/bin/env bash
# What scripts/format-check.sh reports in a scratch repository: a badly
# formatted line the change touches fails the check (committed on a branch or
# not yet committed), one it leaves alone never does, and a base that is no
# commit is an error, not a pass.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
git init -q -b main . && git config user.email t@t && git config user.name t || exit 1
mkdir scripts && cp "$root/scripts/format-check.sh" scripts/ && cp "$root/.clang-format" . || exit 1
cat >a.cpp <<'CPP'
int Untouched(int x){return x+1;}

int Touched(int x) { return x * 2; }
CPP
git add -A && git commit -qm base || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# name, what to do to the base tree, expected exit code, text the output must hold
check() {
  local name=$1 change=$2 want_rc=$3 want_text=$4
  git checkout -q -f main && git clean -qfd && git branch -q -D work 2>/dev/null
  git checkout -q -b work && eval "$change" || { fail "$name: could not set up"; return; }
  local out rc
  out=$(scripts/format-check.sh 2>&1)
  rc=$?
  [ "$rc" -eq "$want_rc" ] || fail "$name: exit $rc, wanted $want_rc: $out"
  printf '%s\n' "$out" | grep -qF -- "$want_text" || fail "$name: output lacks '$want_text': $out"
  if printf '%s\n' "$out" | grep -qE '^[-+].*Untouched'; then fail "$name: looked at an untouched line: $out"; fi
}
check "nothing changed" ":" 0 "every changed line formatted"
check "a well formatted change" "sed -i 's/x \* 2/x * 3/' a.cpp" 0 "every changed line formatted"
check "a bad change not committed" "sed -i 's/{ return x \* 2; }/{return x*3;}/' a.cpp" 1 "+int Touched(int x) { return x * 3; }"
check "a bad change committed on the branch" \
  "sed -i 's/{ return x \* 2; }/{return x*3;}/' a.cpp && git commit -qam bad" 1 "+int Touched(int x) { return x * 3; }"
check "a bad new line in a new file" "printf 'int  B( ){return 0;}\n' >b.cpp && git add b.cpp" 1 "+int B() { return 0; }"
check "a base that is no commit" "export FORMAT_BASE=0123456789abcdef" 2 "no commit"
unset FORMAT_BASE

[ "$failures" -eq 0 ] && echo "format-check: every case as expected"
[ "$failures" -eq 0 ]
