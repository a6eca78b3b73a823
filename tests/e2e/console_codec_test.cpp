// The console peer's own encoding and decoding, without a process: the
// request layouts byte by byte, strict reply decoding, the range list rows,
// and the script tool's parsing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_script.h"
#include "console/gw_commands.h"
#include "console/gw_console.h"
#include "console/wire_codec.h"
#include "tests/support/wide_text.h"

namespace gwconsole {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& hex) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(FromHex(hex, out)) << hex;
  return out;
}

TEST(ConsoleRequests, FieldsGoOnTheWireInOrder) {
  BrowseRequest browse;
  browse.m_sText1 = L"A";
  browse.m_sText3 = L"cc";
  browse.m_nValue = 0x0102030405060708ULL;
  browse.m_nReplyCode = 0x11;
  browse.m_nObjData = 0x22334455;
  browse.m_nFlags = 0x900;
  browse.m_sPartialName = L"pn";

  IPRangesRequest ranges;
  ranges.m_sText2 = L"b";
  ranges.m_nValue = 0xFFFFFFFFFFFFFFFEULL;
  ranges.m_nReplyCode = 6;
  ranges.m_nEcho = 0xCAFE;
  ranges.m_nFlags = 1;
  ranges.m_sText5 = L"t5";

  RecipientsRequest recipients;
  recipients.m_sText1 = L"x";
  recipients.m_sText4 = L"y";
  recipients.m_nNumber = 0x80000000u;
  recipients.m_sText5 = L"query";

  struct Case {
    const char* name;
    std::vector<std::uint8_t> built;
    const char* expected;
  };
  const Case cases[] = {
      {"browse", BuildBrowseRequest(browse),
       "4100 00 636300 00 0807060504030201 11000000 55443322 00090000 706E00"},
      {"empty browse", BuildBrowseRequest(BrowseRequest{}),
       "00 00 00 00 0000000000000000 00000000 00000000 00000000 00"},
      {"ip ranges", BuildIPRangesRequest(ranges), "00 6200 00 00 FEFFFFFFFFFFFFFF 06000000 FECA0000 01000000 743500"},
      {"recipients", BuildRecipientsRequest(recipients), "7800 00 00 7900 00000080 717565727900"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToHex(c.built), ToHex(Bytes(c.expected)));
  }
}

TEST(ConsoleRequests, TextsAreAnsiAndEndAtAnEmbeddedNul) {
  WireWriter writer;
  writer.Text(std::wstring(L"ab\0cd", 5)).Text(L"");
  EXPECT_EQ(ToHex(writer.Data()), "616200" "00");
  if (GetACP() == 1252) {
    WireWriter ansi;
    ansi.Text(L"\u00E9\u4E2D");  // e-acute exists in 1252, the CJK character does not
    EXPECT_EQ(ToHex(ansi.Data()), "E93F00");
  }
}

TEST(ConsoleReplies, BrowseReplyLayouts) {
  struct Case {
    const char* name;
    const char* payload;
    bool decodes;
    bool hasResult;
  };
  // text1 "T", value 2, objData 0x10, then result "R" and partial "P".
  const Case cases[] = {
      {"failure layout", "5400 0200000000000000 10000000", true, false},
      {"success layout", "5400 0200000000000000 10000000 5200 5000", true, true},
      {"success, empty result and partial", "5400 0200000000000000 10000000 00 00", true, true},
      {"partial name missing", "5400 0200000000000000 10000000 5200", false, false},
      {"text without its 0 byte", "5400 0200000000000000 10000000 5200 50", false, false},
      {"a byte too many", "5400 0200000000000000 10000000 5200 5000 00", false, false},
      {"objData cut short", "5400 0200000000000000 1000", false, false},
      {"nothing", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = DecodeBrowseReply(Bytes(c.payload));
    ASSERT_EQ(reply.has_value(), c.decodes);
    if (!reply) continue;
    EXPECT_EQ(reply->m_bHasResult, c.hasResult);
    EXPECT_EQ(reply->m_sText1, L"T");
    EXPECT_EQ(reply->m_nValue, 2u);
    EXPECT_EQ(reply->m_nObjData, 0x10u);
  }
  const auto full = DecodeBrowseReply(Bytes("5400 0200000000000000 10000000 5200 5000"));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->m_sResult, L"R");
  EXPECT_EQ(full->m_sPartialName, L"P");
}

TEST(ConsoleReplies, IPRangesReplyAndItsRows) {
  WireWriter writer;
  writer.Text(L"t1").U64(9).U32(0xE0).Text(L"10.0.0.1|10.0.0.9|Lab|3\n192.168.1.1|192.168.1.50|Office|7\n").Text(L"t5");
  const auto reply = DecodeIPRangesReply(writer.Data());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->m_sText1, L"t1");
  EXPECT_EQ(reply->m_nValue, 9u);
  EXPECT_EQ(reply->m_nEcho, 0xE0u);
  EXPECT_EQ(reply->m_sText5, L"t5");
  ASSERT_TRUE(reply->m_bRowsWellFormed);
  ASSERT_EQ(reply->m_vRanges.size(), 2u);
  EXPECT_EQ(reply->m_vRanges[1].m_sFrom, L"192.168.1.1");
  EXPECT_EQ(reply->m_vRanges[1].m_sTo, L"192.168.1.50");
  EXPECT_EQ(reply->m_vRanges[1].m_sName, L"Office");
  EXPECT_EQ(reply->m_vRanges[1].m_nNumber, 7);

  // Rows that do not split keep the rest of the reply readable.
  WireWriter odd;
  odd.Text(L"t1").U64(0).U32(0).Text(L"no bars here\n").Text(L"");
  const auto oddReply = DecodeIPRangesReply(odd.Data());
  ASSERT_TRUE(oddReply.has_value());
  EXPECT_FALSE(oddReply->m_bRowsWellFormed);
  EXPECT_EQ(oddReply->m_sRangeList, L"no bars here\n");

  EXPECT_FALSE(DecodeIPRangesReply({}).has_value());  // the failure reply has no payload
  std::vector<std::uint8_t> longer = writer.Data();
  longer.push_back(0);
  EXPECT_FALSE(DecodeIPRangesReply(longer).has_value());
}

TEST(ConsoleReplies, RangeListRows) {
  struct Case {
    const wchar_t* list;
    bool splits;
    std::vector<std::wstring> names;
    std::vector<std::int32_t> numbers;
  };
  const Case cases[] = {
      {L"", true, {}, {}},
      {L"a|b|Lab|3\n", true, {L"Lab"}, {3}},
      {L"a|b|x|y|-5\n", true, {L"x|y"}, {-5}},  // bars inside the name
      {L"a|b||0\nc|d|e|2147483647\n", true, {L"", L"e"}, {0, 2147483647}},
      {L"a|b|Lab|3", false, {}, {}},             // last row without its line feed
      {L"a|b|3\n", false, {}, {}},               // a field missing
      {L"a|b|Lab|three\n", false, {}, {}},
      {L"a|b|Lab|2147483648\n", false, {}, {}},  // beyond 32 bits
      {L"a|b|Lab|\n", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "list: " << Printable(c.list));
    const auto rows = SplitRangeList(c.list);
    ASSERT_EQ(rows.has_value(), c.splits);
    if (!rows) continue;
    ASSERT_EQ(rows->size(), c.names.size());
    for (std::size_t i = 0; i < rows->size(); ++i) {
      EXPECT_EQ((*rows)[i].m_sName, c.names[i]);
      EXPECT_EQ((*rows)[i].m_nNumber, c.numbers[i]);
    }
  }
}

TEST(ConsoleReplies, CommandBeingHandledIsReadFromItsLogLine) {
  struct Case {
    const wchar_t* line;
    std::optional<std::int32_t> number;
  };
  const Case cases[] = {
      {L"7: Got command for server UNKNOWN (3)", 3},
      {L"12: Got command for server eGWBrowsePCs (1)", 1},
      {L"9: Got command for server UNKNOWN (-1)", -1},
      {L"9: Got command for server UNKNOWN (2147483647)", 2147483647},
      {L"7: Received command 3 data size 1", std::nullopt},
      {L"Got command for server UNKNOWN (3)", std::nullopt},  // not a numbered line
      {L"7: Got command for server UNKNOWN ()", std::nullopt},
      {L"7: Got command for server UNKNOWN (3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Printable(c.line));
    EXPECT_EQ(ParseGotCommandLine(c.line), c.number);
  }
}

TEST(ConsoleScriptParsing, NumbersAndWords) {
  EXPECT_EQ(ParseScriptNumber("0"), std::optional<std::uint64_t>(0));
  EXPECT_EQ(ParseScriptNumber("0x1F"), std::optional<std::uint64_t>(31));
  EXPECT_EQ(ParseScriptNumber("-1"), std::optional<std::uint64_t>(~0ULL));
  EXPECT_EQ(ParseScriptNumber("18446744073709551615"), std::optional<std::uint64_t>(~0ULL));
  for (const char* bad : {"", "-", "0x", "12a", "0xg", "18446744073709551616", " 1"}) {
    EXPECT_FALSE(ParseScriptNumber(bad).has_value()) << bad;
  }
  const auto words = SplitScriptLine("browse-pcs  text1=\"two words\" partial=\"a\\\"b\" x\\y");
  ASSERT_TRUE(words.has_value());
  EXPECT_EQ(*words, (std::vector<std::string>{"browse-pcs", "text1=two words", "partial=a\"b", "x\\y"}));
  EXPECT_FALSE(SplitScriptLine("raw 3 \"open").has_value());
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(FromHex("00 ff Ab", bytes));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0xFF, 0xAB}));
  EXPECT_FALSE(FromHex("0 0", bytes));
  EXPECT_FALSE(FromHex("abc", bytes));
}

}  // namespace
}  // namespace gwconsole
