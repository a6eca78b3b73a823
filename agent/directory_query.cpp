/*
 * Answers queries from a parsed directory that is passed in and only read, keeping nothing between
 * calls. Browse and Recipients parse text 4 themselves on each call, while RangeCount and GetRange
 * take switches the caller has already parsed, so one parse can serve a count and the index
 * lookups after it. Switches are looked at before the data, and failures come back as a status
 * with empty text or an empty range.
 */
#include "agent/directory_query.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tolv_agent {
namespace {

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

bool StartsWith(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Writes out only on success. The sign is removed before the length check, so "-2147483648" fits;
// ten digits cannot overflow the 64-bit sum, which leaves the 32-bit check to reject "2147483648".
bool ParseInt(std::u16string_view s, std::int32_t& out) {
  bool negative = false;
  if (!s.empty() && s.front() == u'-') {
    negative = true;
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 10) return false;
  std::int64_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

// A filter that is unset passes every name; when both are set, both must match.
bool NameMatches(const std::u16string& name, const BrowseInputs& in) {
  if (in.m_oNameText && !EqualsIgnoreCase(name, *in.m_oNameText)) return false;
  if (in.m_oPartialName && !ContainsIgnoreCase(name, *in.m_oPartialName)) return false;
  return true;
}

// Keeps a text set to empty, "[]", distinct from one never set.
std::u16string Bracketed(const std::optional<std::u16string>& s) {
  return s ? u"[" + *s + u"]" : std::u16string(u"(unset)");
}

// Lower-case hexadecimal without leading zeros, as printf's %x.
std::string Hex(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  // Runs at least once, so 0 gives "0"; 0x42 yields '2', then puts '4' in front.
  do {
    digits.insert(digits.begin(), kDigits[value & 0xFu]);
    value >>= 4;
  } while (value != 0);
  return digits;
}

std::u16string Echo(const BrowseInputs& in) {
  const std::string numbers = " number=" + std::to_string(in.m_nNumber) + " flags=0x" + Hex(in.m_nFlags);
  std::u16string out;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out += u' ';
    out += Widen("text" + std::to_string(i + 1) + "=[") + in.m_aText[i] + u"]";
  }
  out += Widen(numbers);
  out += u" name=" + Bracketed(in.m_oNameText);
  out += u" partial=" + Bracketed(in.m_oPartialName);
  out += u'\n';
  return out;
}

}  // namespace

Switches ParseSwitches(const std::u16string& text4) {
  Switches sw;
  std::size_t pos = 0;
  // Words are views: a long text 4 is read where it is, never copied.
  const std::u16string_view all(text4);
  while (pos < all.size()) {
    // Two separators in a row give an empty word, which matches no switch.
    const auto end = all.find_first_of(u" ;", pos);
    const std::u16string_view word = all.substr(pos, end == std::u16string_view::npos ? end : end - pos);
    pos = end == std::u16string_view::npos ? all.size() : end + 1;
    std::int32_t n = 0;
    if (word == u"fail:execute") {
      sw.m_bFailExecute = true;
    } else if (word == u"echo") {
      sw.m_bEcho = true;
    } else if (StartsWith(word, u"fail:range:") && ParseInt(word.substr(11), n)) {
      // 11 is the length of the prefix; a word whose number does not parse sets nothing.
      sw.m_vFailRanges.push_back(n);
    } else if (StartsWith(word, u"count:") && ParseInt(word.substr(6), n)) {
      // The last count wins: "count:5;count:200000" leaves 100000.
      sw.m_oCount = n < kMaxReportedCount ? n : kMaxReportedCount;
    }
  }
  return sw;
}

TextAnswer Browse(const Directory& dir, const BrowseInputs& in) {
  const Switches sw = ParseSwitches(in.m_aText[3]);
  // Failure outranks echo, and echo answers even when text 1 names no known list.
  if (sw.m_bFailExecute) return {QueryStatus::kFailRequested, {}};
  if (sw.m_bEcho) return {QueryStatus::kOk, Echo(in)};

  TextAnswer answer;
  if (EqualsIgnoreCase(in.m_aText[0], u"departments")) {
    for (const auto& d : dir.m_vDepartments) {
      if (NameMatches(d.m_sName, in)) answer.m_sText += d.m_sName + u'\n';
    }
  } else if (EqualsIgnoreCase(in.m_aText[0], u"pcs")) {
    for (const auto& pc : dir.m_vPcs) {
      if (!in.m_aText[1].empty() && !EqualsIgnoreCase(pc.m_sDepartment, in.m_aText[1])) continue;
      if (NameMatches(pc.m_sName, in)) answer.m_sText += pc.m_sName + u'\n';
    }
  } else {
    // Differs from a list without matches, which is kOk with empty text.
    answer.m_status = QueryStatus::kBadRequest;
  }
  return answer;
}

std::int32_t RangeCount(const Directory& dir, const Switches& sw) {
  // May exceed the data: with "count:5" and three ranges, GetRange answers kNoSuchRange for 3 and
  // 4.
  if (sw.m_oCount) return *sw.m_oCount;
  return static_cast<std::int32_t>(dir.m_vRanges.size());
}

RangeAnswer GetRange(const Directory& dir, const Switches& sw, std::int32_t index) {
  // Bounds come first, so "fail:range:7" with three ranges still gives kNoSuchRange.
  if (index < 0 || static_cast<std::size_t>(index) >= dir.m_vRanges.size()) {
    return {RangeStatus::kNoSuchRange, {}};
  }
  const IpRange& range = dir.m_vRanges[static_cast<std::size_t>(index)];
  // Exact case here, unlike the name filters.
  bool fail = range.m_sName == u"fail";
  for (auto i : sw.m_vFailRanges) fail = fail || i == index;
  if (fail) return {RangeStatus::kFailRequested, {}};
  return {RangeStatus::kOk, range};
}

TextAnswer Recipients(const Directory& dir, const std::u16string& text4,
                      const std::u16string& queryText) {
  // Only "fail:execute" counts here; the other switches have no effect.
  if (ParseSwitches(text4).m_bFailExecute) return {QueryStatus::kFailRequested, {}};
  TextAnswer answer;
  for (const auto& r : dir.m_vRecipients) {
    if (queryText.empty() || EqualsIgnoreCase(r.m_sGroup, queryText)) answer.m_sText += r.m_sName + u'\n';
  }
  return answer;
}

}  // namespace tolv_agent
