// What the sample agent's three query objects answer, apart from COM: the
// inputs a query object has collected go in, the result text or range rows
// come out. The COM classes (agent_objects_win.cpp) only store inputs and
// call these. Meanings are documented in docs/AGENT.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/directory_data.h"

namespace tolv_agent {

// Test switches carried in text 4 of every query, separated by spaces or ';'.
// Unknown words are ignored, so ordinary text 4 values change nothing.
struct Switches {
  bool m_bFailExecute = false;              // "fail:execute"
  std::vector<std::int32_t> m_vFailRanges;  // "fail:range:<index>", repeatable
  std::optional<std::int32_t> m_oCount;     // "count:<n>": Execute reports n ranges, at most kMaxReportedCount
  bool m_bEcho = false;                     // "echo": browse answers with its inputs
};
Switches ParseSwitches(const std::u16string& text4);

// The most ranges "count:" can make Execute report: a client asks for each
// one, so a larger number would only hold the client up for nothing.
inline constexpr std::int32_t kMaxReportedCount = 100000;

// Everything a client browse object has been given.
struct BrowseInputs {
  std::u16string m_aText[4];
  std::int32_t m_nNumber = 0;
  std::uint32_t m_nFlags = 0;
  std::optional<std::u16string> m_oNameText;     // set by SetNameText
  std::optional<std::u16string> m_oPartialName;  // set by SetPartialName
};

enum class QueryStatus { kOk, kFailRequested, kBadRequest };

struct TextAnswer {
  QueryStatus m_status = QueryStatus::kOk;
  std::u16string m_sText;  // one line per match, each ended by "\n"
};

// Text 1 chooses "departments" or "pcs" (any case); for PCs a non-empty text 2
// keeps those of that department. SetNameText keeps the whole name (any case),
// SetPartialName a substring (any case).
TextAnswer Browse(const Directory& dir, const BrowseInputs& in);

// The range count that Execute reports: the "count:" switch or the number of
// ranges in the directory.
std::int32_t RangeCount(const Directory& dir, const Switches& sw);

enum class RangeStatus { kOk, kFailRequested, kNoSuchRange };
struct RangeAnswer {
  RangeStatus m_status = RangeStatus::kOk;
  IpRange m_range;
};
// A range named "fail" in the data, or an index named by "fail:range:",
// fails; indexes outside the directory have no range.
RangeAnswer GetRange(const Directory& dir, const Switches& sw, std::int32_t index);

// Names of the recipients whose group equals the query text (any case); an
// empty query text selects everyone.
TextAnswer Recipients(const Directory& dir, const std::u16string& text4,
                      const std::u16string& queryText);

}  // namespace tolv_agent
