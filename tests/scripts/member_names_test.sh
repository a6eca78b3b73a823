#!/usr/bin/env bash
# scripts/check-member-names.py: it finds members that break the naming rule
# in a scratch header and a scratch source, and the tree follows the rule.
set -u -o pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
check="$here/scripts/check-member-names.py"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cat > "$scratch/kinds.h" <<'CPP'
#include <optional>
#include <string>
#include <vector>
struct Record {
  std::string name;
  int m_nCount;
};
class Holder {
 public:
  int Get() const { return m_nValue; }
 private:
  int m_nValue = 0;
  std::optional<int> m_nMaybe;
  std::vector<int> m_items;
  bool m_flag = false;
  const char* m_sText = "";
  Record m_record;
  Record* m_record2;
};
CPP
cat > "$scratch/rows.cpp" <<'CPP'
namespace {
struct Case {
  const char* name;
  int expected;
  bool m_wrong;
};
class Fake {
  int calls = 0;
};
}  // namespace
CPP
out=$("$check" "$scratch/kinds.h" "$scratch/rows.cpp")
[ $? -eq 1 ] || fail "members that break the rule, yet exit 0: $out"
expected=(
  "kinds.h:5: name (std::string) -> m_sName"
  "kinds.h:13: m_nMaybe (std::optional<int>) -> m_oMaybe"
  "kinds.h:14: m_items (std::vector<int>) -> m_vItems"
  "kinds.h:15: m_flag (bool) -> m_bFlag"
  "kinds.h:18: m_record2 (Record*) -> m_pRecord2"
  "rows.cpp:5: m_wrong (bool) -> m_bWrong"
  "rows.cpp:8: calls (int) -> m_nCalls or m_iCalls"
)
for line in "${expected[@]}"; do
  printf '%s\n' "$out" | grep -qF "$line" || fail "not found: $line in: $out"
done
found=$(printf '%s\n' "$out" | grep -c .)
[ "$found" -eq "${#expected[@]}" ] || fail "members that follow the rule were listed: $out"

# The tree, apart from the files another change rewrites (their members are
# renamed once that change has landed).
"$check" --ignore console/console_script.h --ignore fuzz/fuzz_commands.cpp --ignore bench/channel_path.cpp \
  --ignore tests/unit/channel/command_channel_test.cpp --ignore tests/unit/gateway/gateway_fakes.h \
  --ignore tests/support/log_doubles.h:m_lines --ignore console/gw_console.h:m_nAnswers \
  --ignore console/gw_console.h:m_nExitCode --ignore tests/support/log_doubles.h:m_faults ||
  fail "members in the tree break the rule"
echo "member names: the rule finds what breaks it, and the tree follows it"
