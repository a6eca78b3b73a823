// The console peer's own encoding and decoding, without a process: the
// request layouts byte by byte, strict reply decoding, the range list rows,
// the reader's bounds, and the script line's words. Plain C++: it runs
// natively and in the Windows trees alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/gw_commands.h"
#include "console/script_reader.h"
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
  browse.m_sText1 = TOLV_W("A");
  browse.m_sText3 = TOLV_W("cc");
  browse.m_nValue = 0x0102030405060708ULL;
  browse.m_nReplyCode = 0x11;
  browse.m_nObjData = 0x22334455;
  browse.m_nFlags = 0x900;
  browse.m_sPartialName = TOLV_W("pn");

  IPRangesRequest ranges;
  ranges.m_sText2 = TOLV_W("b");
  ranges.m_nValue = 0xFFFFFFFFFFFFFFFEULL;
  ranges.m_nReplyCode = 6;
  ranges.m_nEcho = 0xCAFE;
  ranges.m_nFlags = 1;
  ranges.m_sText5 = TOLV_W("t5");

  RecipientsRequest recipients;
  recipients.m_sText1 = TOLV_W("x");
  recipients.m_sText4 = TOLV_W("y");
  recipients.m_nNumber = 0x80000000u;
  recipients.m_sText5 = TOLV_W("query");

  struct Case {
    const char* name;
    std::vector<std::uint8_t> built;
    const char* expected;
  };
  const Case cases[] = {
      {"browse", BuildBrowseRequest(browse), "4100 00 636300 00 0807060504030201 11000000 55443322 00090000 706E00"},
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

TEST(ConsoleRequests, TextsEndAtAnEmbeddedNul) {
  WireWriter writer;
  writer.Text(WideString(TOLV_W("ab\0cd"), 5)).Text(TOLV_W(""));
  EXPECT_EQ(ToHex(writer.Data()),
            "616200"
            "00");
}

// Every read takes its whole field or fails: a field exactly one byte short
// fails even when readable bytes lie just past the payload's end.
TEST(ConsoleWireReader, AFieldOneByteShortFailsAndStaysBad) {
  const std::vector<std::uint8_t> memory = Bytes("0102030405060708 7A7A7A7A7A7A7A7A");
  struct Case {
    const char* name;
    std::size_t size;  // how much of `memory` the reader may see
    bool (*read)(WireReader&);
    bool reads;
  };
  const Case cases[] = {
      {"U32 from 4", 4,
       [](WireReader& r) {
         std::uint32_t v = 0;
         return r.U32(v);
       },
       true},
      {"U32 from 3", 3,
       [](WireReader& r) {
         std::uint32_t v = 0;
         return r.U32(v);
       },
       false},
      {"U64 from 8", 8,
       [](WireReader& r) {
         std::uint64_t v = 0;
         return r.U64(v);
       },
       true},
      {"U64 from 7", 7,
       [](WireReader& r) {
         std::uint64_t v = 0;
         return r.U64(v);
       },
       false},
      {"U64 from 0", 0,
       [](WireReader& r) {
         std::uint64_t v = 0;
         return r.U64(v);
       },
       false},
      {"U32 after U32 from 7", 7,
       [](WireReader& r) {
         std::uint32_t a = 0, b = 0;
         return r.U32(a) && r.U32(b);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireReader reader(memory.data(), c.size);
    EXPECT_EQ(c.read(reader), c.reads);
    EXPECT_EQ(reader.Good(), c.reads);
    EXPECT_EQ(reader.Complete(), c.reads);
    if (!c.reads) {
      std::uint32_t after = 0;
      EXPECT_FALSE(reader.U32(after)) << "a bad reader reads on";
    }
  }
}

TEST(ConsoleWireReader, ATextNeedsItsZeroByteInsideThePayload) {
  const std::vector<std::uint8_t> memory = Bytes("616200 7A00");
  WideString text = TOLV_W("kept");
  WireReader cut(memory.data(), 2);  // the 0 byte lies just past the end
  EXPECT_FALSE(cut.Text(text));
  EXPECT_EQ(text, TOLV_W("kept"));
  EXPECT_EQ(cut.Position(), 0u);

  WireReader whole(memory.data(), 3);
  ASSERT_TRUE(whole.Text(text));
  EXPECT_EQ(text, TOLV_W("ab"));
  EXPECT_TRUE(whole.Complete());
}

TEST(ConsoleWireReader, CompleteRefusesTrailingBytes) {
  const std::vector<std::uint8_t> payload = Bytes("01000000 00");
  WireReader reader(payload);
  std::uint32_t value = 0;
  ASSERT_TRUE(reader.U32(value));
  EXPECT_TRUE(reader.Good());
  EXPECT_EQ(reader.Remaining(), 1u);
  EXPECT_FALSE(reader.Complete());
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
      {"a byte too many after the failure layout", "5400 0200000000000000 10000000 00", false, false},
      {"objData one byte short", "5400 0200000000000000 100000", false, false},
      {"objData cut short", "5400 0200000000000000 1000", false, false},
      {"nothing", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = DecodeBrowseReply(Bytes(c.payload));
    ASSERT_EQ(reply.has_value(), c.decodes);
    if (!reply) continue;
    EXPECT_EQ(reply->m_bHasResult, c.hasResult);
    EXPECT_EQ(reply->m_sText1, TOLV_W("T"));
    EXPECT_EQ(reply->m_nValue, 2u);
    EXPECT_EQ(reply->m_nObjData, 0x10u);
  }
  const auto full = DecodeBrowseReply(Bytes("5400 0200000000000000 10000000 5200 5000"));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->m_sResult, TOLV_W("R"));
  EXPECT_EQ(full->m_sPartialName, TOLV_W("P"));
}

TEST(ConsoleReplies, IPRangesReplyAndItsRows) {
  WireWriter writer;
  writer.Text(TOLV_W("t1")).U64(9).U32(0xE0);
  writer.Text(TOLV_W("10.0.0.1|10.0.0.9|Lab|3\n192.168.1.1|192.168.1.50|Office|7\n")).Text(TOLV_W("t5"));
  const auto reply = DecodeIPRangesReply(writer.Data());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->m_sText1, TOLV_W("t1"));
  EXPECT_EQ(reply->m_nValue, 9u);
  EXPECT_EQ(reply->m_nEcho, 0xE0u);
  EXPECT_EQ(reply->m_sText5, TOLV_W("t5"));
  ASSERT_TRUE(reply->m_bRowsWellFormed);
  ASSERT_EQ(reply->m_vRanges.size(), 2u);
  EXPECT_EQ(reply->m_vRanges[1].m_sFrom, TOLV_W("192.168.1.1"));
  EXPECT_EQ(reply->m_vRanges[1].m_sTo, TOLV_W("192.168.1.50"));
  EXPECT_EQ(reply->m_vRanges[1].m_sName, TOLV_W("Office"));
  EXPECT_EQ(reply->m_vRanges[1].m_nNumber, 7);

  // Rows that do not split keep the rest of the reply readable.
  WireWriter odd;
  odd.Text(TOLV_W("t1")).U64(0).U32(0).Text(TOLV_W("no bars here\n")).Text(TOLV_W(""));
  const auto oddReply = DecodeIPRangesReply(odd.Data());
  ASSERT_TRUE(oddReply.has_value());
  EXPECT_FALSE(oddReply->m_bRowsWellFormed);
  EXPECT_EQ(oddReply->m_sRangeList, TOLV_W("no bars here\n"));

  EXPECT_FALSE(DecodeIPRangesReply({}).has_value());  // the failure reply has no payload
  std::vector<std::uint8_t> longer = writer.Data();
  longer.push_back(0);
  EXPECT_FALSE(DecodeIPRangesReply(longer).has_value());
}

TEST(ConsoleReplies, RangeListRows) {
  struct Case {
    WideString list;
    bool splits;
    std::vector<WideString> names;
    std::vector<std::int32_t> numbers;
  };
  const Case cases[] = {
      {TOLV_W(""), true, {}, {}},
      {TOLV_W("a|b|Lab|3\n"), true, {TOLV_W("Lab")}, {3}},
      {TOLV_W("a|b|x|y|-5\n"), true, {TOLV_W("x|y")}, {-5}},  // bars inside the name
      {TOLV_W("a|b||0\nc|d|e|2147483647\n"), true, {TOLV_W(""), TOLV_W("e")}, {0, 2147483647}},
      {TOLV_W("a|b|Lab|3"), false, {}, {}},  // last row without its line feed
      {TOLV_W("a|b|3\n"), false, {}, {}},    // a field missing
      {TOLV_W("a|b|Lab|three\n"), false, {}, {}},
      {TOLV_W("a|b|Lab|2147483648\n"), false, {}, {}},  // beyond 32 bits
      {TOLV_W("a|b|Lab|\n"), false, {}, {}},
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

TEST(ScriptLine, NumbersAndHex) {
  EXPECT_EQ(ParseScriptNumber("0"), std::optional<std::uint64_t>(0));
  EXPECT_EQ(ParseScriptNumber("0x1F"), std::optional<std::uint64_t>(31));
  EXPECT_EQ(ParseScriptNumber("-1"), std::optional<std::uint64_t>(~0ULL));
  EXPECT_EQ(ParseScriptNumber("18446744073709551615"), std::optional<std::uint64_t>(~0ULL));
  for (const char* bad : {"", "-", "0x", "12a", "0xg", "18446744073709551616", " 1"}) {
    EXPECT_FALSE(ParseScriptNumber(bad).has_value()) << bad;
  }
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(FromHex("00 ff Ab", bytes));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0xFF, 0xAB}));
  EXPECT_FALSE(FromHex("0 0", bytes));
  EXPECT_FALSE(FromHex("abc", bytes));
}

TEST(ScriptLine, WordsQuotesAndEscapes) {
  struct Case {
    const char* line;
    std::optional<std::vector<std::string>> words;
  };
  const Case cases[] = {
      {"", std::vector<std::string>{}},
      {" \t ", std::vector<std::string>{}},
      {"browse-pcs  text1=\"two words\"\tx", std::vector<std::string>{"browse-pcs", "text1=two words", "x"}},
      {"partial=\"a\\\"b\"", std::vector<std::string>{"partial=a\"b"}},          // \" in quotes
      {"text1=\"C:\\\\dir\\\\\"", std::vector<std::string>{"text1=C:\\dir\\"}},  // \\ in quotes
      {"\"a\\nb\"", std::vector<std::string>{"a\\nb"}},                          // any other backslash stays
      {"x\\y \\\\", std::vector<std::string>{"x\\y", "\\\\"}},  // outside quotes nothing is an escape
      {"\"\"", std::vector<std::string>{""}},
      {"raw 3 \"open", std::nullopt},
      {"\"ends in an escaped quote\\\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitScriptLine(c.line), c.words);
  }
}

}  // namespace
}  // namespace gwconsole
