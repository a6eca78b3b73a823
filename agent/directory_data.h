// The sample gateway agent's directory: departments, PCs, IP ranges and
// message recipients, read from a UTF-8 text file (docs/AGENT.md).
//
// Portable: no Windows types, so the parser and the queries run in host unit
// tests as they run inside TolvGatewayAgent.dll. Text is kept as UTF-16
// (std::u16string), the form the COM interfaces hand out as BSTRs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolv_agent {

struct Department {
  std::u16string m_sName;
};

struct Pc {
  std::u16string m_sName;
  std::u16string m_sDepartment;
};

struct IpRange {
  std::u16string m_sStart;
  std::u16string m_sEnd;
  std::u16string m_sName;
  std::int32_t m_nNumber = 0;
};

struct Recipient {
  std::u16string m_sName;
  std::u16string m_sGroup;
};

// Records in file order; queries answer in that order.
struct Directory {
  std::vector<Department> m_vDepartments;
  std::vector<Pc> m_vPcs;
  std::vector<IpRange> m_vRanges;
  std::vector<Recipient> m_vRecipients;
};

struct ParseResult {
  bool m_bOk = false;
  Directory m_directory;  // complete only when ok
  int m_nErrorLine = 0;   // 1-based line of the first error; 0 for the whole file
  std::string m_sError;   // short English reason
};

// Parses a whole file. The first bad line fails the whole file: a directory
// that is silently half read would make query results lie.
ParseResult ParseDirectory(std::string_view utf8);

// Strict UTF-8 to UTF-16 (no overlongs, no surrogates, nothing past
// U+10FFFF); false on any malformed sequence.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& out);

// Simple case folding for the scripts the sample data uses: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic. Other characters fold to themselves.
char16_t FoldCase(char16_t c);
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);
bool ContainsIgnoreCase(std::u16string_view haystack, std::u16string_view needle);

}  // namespace tolv_agent
