// The sample agent's data file parser and the answers its queries give.
#include <gtest/gtest.h>

#include <string>

#include "agent/directory_data.h"
#include "agent/directory_query.h"

namespace tolv_agent {
namespace {

// UTF-8 source literals as the bytes of a data file.
std::string Bytes(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }

// The parse, browse, range and recipient tests share this data and rely on its order and counts:
// three departments, PCs, ranges and recipients each. It opens with a byte order mark and mixes
// CRLF with LF line ends. A PC line must stay below its department's line or the parse fails. The
// range named fail must stay at index 1, where the range test expects a requested failure.
constexpr char8_t kSmallFile[] =
    u8"\uFEFF# comment line\r\n"
    u8"\r\n"
    u8"department|Sales\r\n"
    u8"department | Dział Łączności \n"
    u8"department|Отдел кадров\n"
    u8"pc|SALES-01|Sales\n"
    u8"pc|łącz-01|Dział Łączności\n"
    u8"pc|SALES-02|Sales\n"
    u8"range|10.0.0.1|10.0.0.9|Lab|3\n"
    u8"range|192.168.1.1|192.168.1.50|fail|-2147483648\n"
    u8"range|172.16.0.1|172.16.0.9|Office|2147483647\n"
    u8"recipient|Anna Nowak|Sales\n"
    u8"recipient|Ivan Petrov|отдел кадров\n"
    u8"recipient|Zofia Wąsik|Sales";  // no final line feed

Directory Small() {
  // Checked with EXPECT because an ASSERT macro returns without a value and would not compile in
  // this function. A failed parse is reported and the caller goes on with whatever directory came
  // back, so a test that indexes into it has to assert the sizes first.
  ParseResult r = ParseDirectory(Bytes(kSmallFile));
  EXPECT_TRUE(r.m_bOk) << "line " << r.m_nErrorLine << ": " << r.m_sError;
  return r.m_directory;
}

TEST(DirectoryParse, ReadsEveryRecordInFileOrder) {
  const Directory d = Small();
  ASSERT_EQ(d.m_vDepartments.size(), 3u);
  EXPECT_EQ(d.m_vDepartments[1].m_sName, u"Dział Łączności");  // spaces round fields trimmed
  EXPECT_EQ(d.m_vDepartments[2].m_sName, u"Отдел кадров");
  ASSERT_EQ(d.m_vPcs.size(), 3u);
  EXPECT_EQ(d.m_vPcs[1].m_sName, u"łącz-01");
  EXPECT_EQ(d.m_vPcs[1].m_sDepartment, u"Dział Łączności");
  ASSERT_EQ(d.m_vRanges.size(), 3u);
  EXPECT_EQ(d.m_vRanges[0].m_sStart, u"10.0.0.1");
  EXPECT_EQ(d.m_vRanges[0].m_sEnd, u"10.0.0.9");
  EXPECT_EQ(d.m_vRanges[0].m_sName, u"Lab");
  EXPECT_EQ(d.m_vRanges[0].m_nNumber, 3);
  EXPECT_EQ(d.m_vRanges[1].m_nNumber, INT32_MIN);
  EXPECT_EQ(d.m_vRanges[2].m_nNumber, INT32_MAX);
  ASSERT_EQ(d.m_vRecipients.size(), 3u);
  EXPECT_EQ(d.m_vRecipients[2].m_sName, u"Zofia Wąsik");
  EXPECT_EQ(d.m_vRecipients[2].m_sGroup, u"Sales");
}

TEST(DirectoryParse, RejectsBadLinesWithTheirLineNumber) {
  struct Case {
    const char* name;
    // A std::string, so that the last case can hold a NUL: its length of 15 is given because the
    // conversion from a plain literal would stop at the NUL, after 12 characters.
    std::string text;
    int line;
  } cases[] = {
      {"unknown record", "department|A\nprinter|P1\n", 2},
      {"too few fields", "range|1|2|Lab\n", 1},
      {"too many fields", "department|A|B\n", 1},
      {"empty name", "department|  \n", 1},
      {"PC before its department", "pc|P1|A\ndepartment|A\n", 1},
      {"number not decimal", "range|1|2|Lab|0x10\n", 1},
      {"number too large", "range|1|2|Lab|2147483648\n", 1},
      {"number too small", "range|1|2|Lab|-2147483649\n", 1},
      {"number empty", "range|1|2|Lab|\n", 1},
      {"truncated UTF-8", "department|A\ndepartment|\xC5\n", 2},
      {"overlong UTF-8", "department|\xC0\xAF\n", 1},
      {"UTF-8 surrogate", "department|\xED\xA0\x80\n", 1},
      {"beyond U+10FFFF", "department|\xF4\x90\x80\x80\n", 1},
      {"stray continuation byte", "department|\x80\n", 1},
      {"NUL inside a line", std::string("department|A\0B\n", 15), 1},
  };
  for (const auto& c : cases) {
    const ParseResult r = ParseDirectory(c.text);
    EXPECT_FALSE(r.m_bOk) << c.name;
    EXPECT_EQ(r.m_nErrorLine, c.line) << c.name;
    EXPECT_FALSE(r.m_sError.empty()) << c.name;
    EXPECT_TRUE(r.m_directory.m_vDepartments.empty()) << c.name << ": a failed parse hands out nothing";
  }
}

TEST(DirectoryParse, EmptyAndCommentOnlyFilesGiveAnEmptyDirectory) {
  for (const std::string text : {"", "\n\n", "# only\r\n   # indented comment\n", "\xEF\xBB\xBF"}) {
    const ParseResult r = ParseDirectory(text);
    EXPECT_TRUE(r.m_bOk) << r.m_sError;
    EXPECT_TRUE(r.m_directory.m_vDepartments.empty() && r.m_directory.m_vRanges.empty());
  }
}

TEST(Utf8, DecodesEveryLengthIncludingSurrogatePairs) {
  std::u16string out;
  // One character of each UTF-8 length, 1 + 2 + 3 + 4 = 10 bytes, becomes 1 + 1 + 1 + 2 = 5 code
  // units.
  ASSERT_TRUE(Utf8ToUtf16(Bytes(u8"a\u00E9\u4E2D\U0001D11E"), out));
  EXPECT_EQ(out, u"a\u00E9\u4E2D\U0001D11E");
  EXPECT_EQ(out.size(), 5u);  // the last character is a surrogate pair
}

// Upper and lower case are not a fixed distance apart: ÿ is U+00FF and Ÿ is U+0178, while Ł and ł
// are neighbours. The signs × and ÷ are 0x20 apart just as É and é are, so a fold that adds 0x20
// in that block has to leave them out.
TEST(CaseFolding, MatchesUpperAndLowerOfTheSampleScripts) {
  struct Case {
    std::u16string a, b;
    bool equal;
  } cases[] = {
      {u"SALES", u"sales", true},
      {u"CAFÉ SÜD", u"café süd", true},
      {u"DZIAŁ ŁĄCZNOŚCI", u"dział łączności", true},
      {u"ŹŻŃĆĘ", u"źżńćę", true},
      {u"ОТДЕЛ КАДРОВ ЁЖ", u"отдел кадров ёж", true},
      {u"ΣΟΦΊΑ", u"σοφία", true},
      {u"Ÿ", u"ÿ", true},
      {u"L", u"Ł", false},  // a stroke is a different letter, not a case
      {u"×", u"÷", false},  // U+00D7 is not a letter
      {u"開発部", u"開発部", true},
      {u"sales", u"sale", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << std::string(c.a.begin(), c.a.end());
  }
}

TEST(Switches, ReadsTheTestSwitchesAndIgnoresOtherWords) {
  // Both the space and the semicolon part words. The well-formed fail:range words are collected in
  // order as 1 and -3; fail:range:x and count:9z do not end in whole numbers and are passed over,
  // so the later count:9z leaves the -5 standing.
  const Switches sw = ParseSwitches(u"note fail:range:1;fail:range:-3 count:-5 echo fail:range:x count:9z");
  EXPECT_FALSE(sw.m_bFailExecute);
  EXPECT_TRUE(sw.m_bEcho);
  EXPECT_EQ(sw.m_vFailRanges, (std::vector<std::int32_t>{1, -3}));
  ASSERT_TRUE(sw.m_oCount.has_value());
  EXPECT_EQ(*sw.m_oCount, -5);
  EXPECT_TRUE(ParseSwitches(u"x;fail:execute").m_bFailExecute);
  EXPECT_FALSE(ParseSwitches(u"fail:executed").m_bFailExecute);
  EXPECT_FALSE(ParseSwitches(u"").m_oCount.has_value());
}

TEST(Browse, AnswersEachSelectionWithOneLinePerMatch) {
  const Directory d = Small();
  struct Case {
    const char* name;
    std::u16string text1, text2;
    // Unset and empty differ: an unset operation filters nothing, an empty partial name is
    // contained in every name and keeps all, and an empty exact name matches none.
    std::optional<std::u16string> nameText, partial;
    std::u16string expected;
  } cases[] = {
      {"all departments", u"departments", u"", {}, {}, u"Sales\nDział Łączności\nОтдел кадров\n"},
      {"kind in any case", u"DEPARTMENTS", u"", {}, {}, u"Sales\nDział Łączności\nОтдел кадров\n"},
      {"partial, any case", u"departments", u"", {}, u"ŁĄCZ", u"Dział Łączności\n"},
      {"empty partial keeps all", u"departments", u"", {}, u"", u"Sales\nDział Łączności\nОтдел кадров\n"},
      {"exact whole name", u"departments", u"", u"sales", {}, u"Sales\n"},
      {"exact rejects a part", u"departments", u"", u"Sal", {}, u""},
      {"exact empty matches none", u"departments", u"", u"", {}, u""},
      {"all PCs", u"pcs", u"", {}, {}, u"SALES-01\nłącz-01\nSALES-02\n"},
      {"PCs of one department", u"pcs", u"sales", {}, {}, u"SALES-01\nSALES-02\n"},
      {"PCs by partial name", u"pcs", u"", {}, u"-0", u"SALES-01\nłącz-01\nSALES-02\n"},
      {"PCs by department and partial", u"pcs", u"Sales", {}, u"02", u"SALES-02\n"},
      {"no match", u"pcs", u"", {}, u"zzz", u""},
  };
  // The filters combine: for PCs by department and partial, Sales leaves SALES-01 and SALES-02,
  // then 02 leaves SALES-02. No match is still kOk, with empty text.
  for (const auto& c : cases) {
    BrowseInputs in;
    in.m_aText[0] = c.text1;
    in.m_aText[1] = c.text2;
    in.m_oNameText = c.nameText;
    in.m_oPartialName = c.partial;
    const TextAnswer a = Browse(d, in);
    EXPECT_EQ(a.m_status, QueryStatus::kOk) << c.name;
    EXPECT_TRUE(a.m_sText == c.expected) << c.name;
  }
}

TEST(Browse, FailsOnRequestOrUnknownSelection) {
  const Directory d = Small();
  BrowseInputs in;
  in.m_aText[0] = u"departments";
  in.m_aText[3] = u"fail:execute";
  EXPECT_EQ(Browse(d, in).m_status, QueryStatus::kFailRequested);
  // The kind must be the whole plural word, so the singular fails like an unknown kind. Fresh
  // inputs each time keep the fail:execute above out of these answers.
  for (const std::u16string kind : {u"", u"department", u"printers"}) {
    BrowseInputs other;
    other.m_aText[0] = kind;
    EXPECT_EQ(Browse(d, other).m_status, QueryStatus::kBadRequest);
  }
}

TEST(Browse, EchoShowsEveryInputAndWhichNameOperationRan) {
  BrowseInputs in;
  in.m_aText[0] = u"a";
  in.m_aText[1] = u"b";
  in.m_aText[2] = u"";
  in.m_aText[3] = u"echo";
  in.m_nNumber = 256;
  in.m_nFlags = 0x900;
  in.m_oNameText = u"Sales";
  // The directory is empty and the first text is no known kind, yet the status is kOk: echo takes
  // precedence over the check of the kind.
  const TextAnswer a = Browse(Directory{}, in);
  EXPECT_EQ(a.m_status, QueryStatus::kOk);
  EXPECT_TRUE(a.m_sText ==
              u"text1=[a] text2=[b] text3=[] text4=[echo] number=256 flags=0x900 name=[Sales] partial=(unset)\n");
  // The same inputs serve again, so the exact name has to be cleared for the line to show it
  // unset; an empty partial name prints as [] and not as (unset).
  in.m_oNameText.reset();
  in.m_oPartialName = u"";
  EXPECT_TRUE(Browse(Directory{}, in).m_sText.ends_with(u"name=(unset) partial=[]\n"));
}

TEST(Browse, EchoPrintsTheNumberSignedAndTheFlagsInHex) {
  struct Case {
    std::int32_t number;
    std::uint32_t flags;
    // The spaces at both ends are part of the match: without the last one, flags=0x10 would also
    // be found in flags=0x100.
    const char16_t* printed;
  };
  const Case cases[] = {
      {0, 0, u" number=0 flags=0x0 "},
      {-1, 0xFFFFFFFFu, u" number=-1 flags=0xffffffff "},
      {-2147483647 - 1, 0x80000000u, u" number=-2147483648 flags=0x80000000 "},
      {2147483647, 0x10u, u" number=2147483647 flags=0x10 "},
      {7, 0xABCDEF01u, u" number=7 flags=0xabcdef01 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    BrowseInputs in;
    in.m_aText[3] = u"echo";
    in.m_nNumber = c.number;
    in.m_nFlags = c.flags;
    EXPECT_NE(Browse(Directory{}, in).m_sText.find(c.printed), std::u16string::npos);
  }
}

TEST(Ranges, CountAndRowsHonourTheFailureSwitches) {
  const Directory d = Small();
  EXPECT_EQ(RangeCount(d, {}), 3);
  EXPECT_EQ(RangeCount(d, ParseSwitches(u"count:-1")), -1);
  // The switch replaces the true count of 3 instead of being limited by it. Only the upper side is
  // capped: 2147483647 comes back as kMaxReportedCount, but -2147483648 unchanged.
  EXPECT_EQ(RangeCount(d, ParseSwitches(u"count:5")), 5);
  // One request must not ask a client for 2^31 ranges.
  EXPECT_EQ(RangeCount(d, ParseSwitches(u"count:100000")), kMaxReportedCount);
  EXPECT_EQ(RangeCount(d, ParseSwitches(u"count:100001")), kMaxReportedCount);
  EXPECT_EQ(RangeCount(d, ParseSwitches(u"count:2147483647")), kMaxReportedCount);
  EXPECT_EQ(RangeCount(d, ParseSwitches(u"count:-2147483648")), -2147483647 - 1);

  // Indexes start at 0, so with three ranges 3 is the first one outside, which the loop below
  // checks along with -1 and both ends of the integer range.
  const RangeAnswer first = GetRange(d, {}, 0);
  EXPECT_EQ(first.m_status, RangeStatus::kOk);
  EXPECT_TRUE(first.m_range.m_sName == u"Lab");
  EXPECT_EQ(first.m_range.m_nNumber, 3);
  EXPECT_EQ(GetRange(d, {}, 1).m_status, RangeStatus::kFailRequested);  // named "fail" in the data
  EXPECT_EQ(GetRange(d, ParseSwitches(u"fail:range:2"), 2).m_status, RangeStatus::kFailRequested);
  EXPECT_EQ(GetRange(d, ParseSwitches(u"fail:range:2"), 0).m_status, RangeStatus::kOk);
  for (std::int32_t outside : {-1, 3, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(GetRange(d, {}, outside).m_status, RangeStatus::kNoSuchRange) << outside;
  }
}

TEST(Recipients, SelectsByGroupInAnyCase) {
  const Directory d = Small();
  struct Case {
    std::u16string query, expected;
  } cases[] = {
      {u"", u"Anna Nowak\nIvan Petrov\nZofia Wąsik\n"},
      {u"SALES", u"Anna Nowak\nZofia Wąsik\n"},
      {u"ОТДЕЛ КАДРОВ", u"Ivan Petrov\n"},
      {u"Nobody", u""},
  };
  // Case is ignored on both sides: the file holds the Cyrillic group in lower case and the query
  // asks in capitals. An empty query selects everyone, and a group without recipients gives kOk
  // with empty text.
  for (const auto& c : cases) {
    const TextAnswer a = Recipients(d, u"", c.query);
    EXPECT_EQ(a.m_status, QueryStatus::kOk);
    EXPECT_TRUE(a.m_sText == c.expected) << std::string(c.query.begin(), c.query.end());
  }
  EXPECT_EQ(Recipients(d, u"fail:execute", u"").m_status, QueryStatus::kFailRequested);
}

}  // namespace
}  // namespace tolv_agent
