// DoGetIPRanges against a recording fake: the range list, failed ranges, the
// reply bytes, and that every BSTR and reference is given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/gateway_commands.h"
#include "gateway_fakes.h"

namespace gateway_test {
namespace {

using Events = std::vector<std::string>;

using RangesFixture = HandlerFixture<FakeGetIPRanges, &GatewayCommands::DoGetIPRanges>;

// texts 1-4, request value, reply code 0x44, echo value 0x55, flags, text 5.
Bytes RangesRequest(std::uint32_t flags = 0x3, const char* text5 = "five") {
  return Bytes().Text("a").Text("b").Text("c").Text("d").U64(0x0102030405060708u).U32(0x44).U32(0x55).U32(flags).Text(
      text5);
}

Bytes SuccessReply(const std::string& list, const char* text5 = "five") {
  return Bytes().Text("a").U64(0x0102030405060708u).U32(0x55).Text(list.c_str()).Text(text5);
}

const Events kSetup = {"create TolvGatewayAgent.GetIPRanges.1",
                       "SetText1(a)",
                       "SetText2(b)",
                       "SetText3(c)",
                       "SetText4(d)",
                       "SetFlags(3)",
                       "Execute"};

Events Then(Events head, const Events& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(DoGetIPRanges, ListsEachSuccessfulRangeAsOneLine) {
  struct Row {
    const char* name;
    LONG count;
    std::vector<FakeRange> ranges;
    Events rangeCalls;
    std::string list;
  };
  const Row rows[] = {
      {"no ranges", 0, {}, {}, ""},
      {"negative count", -5, {}, {}, ""},
      {"two ranges",
       2,
       {{S_OK, TOLV_W("10.0.0.1"), TOLV_W("10.0.0.9"), TOLV_W("Lab"), 3},
        {S_OK, TOLV_W("192.168.1.1"), TOLV_W("192.168.1.50"), TOLV_W("Office"), 7}},
       {"GetRange(0)", "GetRange(1)"},
       "10.0.0.1|10.0.0.9|Lab|3\n192.168.1.1|192.168.1.50|Office|7\n"},
      {"the middle one of three fails, its texts still handed out",
       3,
       {{S_OK, TOLV_W("1"), TOLV_W("2"), TOLV_W("x"), 1},
        {kFailed, TOLV_W("lost"), TOLV_W("lost"), TOLV_W("lost"), 99},
        {S_FALSE, TOLV_W("5"), TOLV_W("6"), TOLV_W("z"), -3}},
       {"GetRange(0)", "GetRange(1)", "GetRange(2)"},
       "1|2|x|1\n5|6|z|-3\n"},
      {"all fail", 2,
       {{kFailed, nullptr, nullptr, nullptr, 0}, {kOtherFailure, TOLV_W("q"), nullptr, nullptr, 4}},
       {"GetRange(0)", "GetRange(1)"},
       ""},
      {"null texts are empty", 1, {{S_OK, nullptr, TOLV_W("h"), nullptr, 0}}, {"GetRange(0)"}, "|h||0\n"},
      {"outside the code page", 1,
       {{S_OK, TOLV_W("\u4E2D"), TOLV_W("\u00E9"), TOLV_W("\u20AC"), 2}}, {"GetRange(0)"}, "?|\xE9|\x80|2\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RangesFixture run;
    run.m_fake.m_nCount = row.count;
    run.m_fake.m_vRanges = row.ranges;
    run.Run(RangesRequest());

    // The list's length in UTF-16 code units: one per byte of these texts.
    EXPECT_EQ(run.m_transcript.m_vEvents,
              Then(Then(kSetup, row.rangeCalls),
                   {"log Send back result data length " + std::to_string(row.list.size()), "reply 68",
                    "Release"}));
    EXPECT_EQ(run.OnlyReply().m_vBytes, SuccessReply(row.list).Get());
  }
}

// Past 2047 characters the list outgrows its first buffer and still
// arrives whole.
TEST(DoGetIPRanges, LongRangeListArrivesWhole) {
  RangesFixture run;
  run.m_fake.m_bNoteRanges = false;
  std::string list;
  std::vector<std::basic_string<WCHAR>> texts;
  for (int i = 0; i < 120; ++i) {
    const std::string low = "10.1." + std::to_string(i) + ".0";
    const std::string high = "10.1." + std::to_string(i) + ".255";
    const std::string label = "segment-number-" + std::to_string(i);
    list += low + "|" + high + "|" + label + "|" + std::to_string(i * 1000) + "\n";
    texts.push_back(Widen(low));
    texts.push_back(Widen(high));
    texts.push_back(Widen(label));
  }
  ASSERT_GT(list.size(), 2047u * 2);
  for (std::size_t i = 0; i < 120; ++i) {
    run.m_fake.m_vRanges.push_back({S_OK, texts[3 * i].c_str(), texts[3 * i + 1].c_str(), texts[3 * i + 2].c_str(),
                               static_cast<LONG>(i * 1000)});
  }
  run.m_fake.m_nCount = 120;
  run.Run(RangesRequest());
  EXPECT_EQ(run.m_fake.m_nRangeCalls, 120);
  EXPECT_EQ(run.m_transcript.m_vLogLines.back(), "Send back result data length " + std::to_string(list.size()));
  EXPECT_EQ(run.OnlyReply().m_vBytes, SuccessReply(list).Get());
}

// A text longer than AppendFormat's 1,023 characters arrives whole, in any of
// the three places, and the next range still starts a line of its own.
TEST(DoGetIPRanges, LongTextsArriveWholeAndKeepTheNextLineApart) {
  struct Row {
    const char* name;
    int place;  // 0 low, 1 high, 2 label
    std::size_t length;
  };
  const Row rows[] = {{"label of 1,023", 2, 1023},  {"label of 1,100", 2, 1100}, {"low of 1,100", 0, 1100},
                      {"high of 1,100", 1, 1100},   {"label of 100,000", 2, 100000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string longText(row.length, 'n');
    const std::basic_string<WCHAR> wideLong = Widen(longText);
    std::string texts[3] = {"10.0.0.1", "10.0.0.9", "Lab"};
    texts[row.place] = longText;
    const WCHAR* wide[3] = {TOLV_W("10.0.0.1"), TOLV_W("10.0.0.9"), TOLV_W("Lab")};
    wide[row.place] = wideLong.c_str();

    RangesFixture run;
    run.m_fake.m_bNoteRanges = false;
    run.m_fake.m_nCount = 2;
    run.m_fake.m_vRanges = {{S_OK, wide[0], wide[1], wide[2], -2147483647 - 1},
                       {S_OK, TOLV_W("192.168.1.1"), TOLV_W("192.168.1.50"), TOLV_W("Office"), 7}};
    run.Run(RangesRequest());
    const std::string list =
        texts[0] + "|" + texts[1] + "|" + texts[2] + "|-2147483648\n192.168.1.1|192.168.1.50|Office|7\n";
    EXPECT_EQ(run.m_transcript.m_vLogLines.back(), "Send back result data length " + std::to_string(list.size()));
    EXPECT_EQ(run.OnlyReply().m_vBytes, SuccessReply(list).Get());
  }
}

// A failed Execute asks for no range and answers 6 without payload.
TEST(DoGetIPRanges, FailedExecuteAnswersFailureWithoutPayload) {
  RangesFixture run;
  run.m_fake.m_nExecuteResult = kFailed;
  run.m_fake.m_nCount = 2;
  run.Run(RangesRequest());
  EXPECT_EQ(run.m_transcript.m_vEvents, Then(kSetup, {"log Browse error", "reply 6", "Release"}));
  EXPECT_FALSE(run.OnlyReply().m_bHasStream);
}

// The flags reach SetFlags unchanged and never the reply; text 5 reaches the
// reply and never the agent. A short request reads as empty texts and zeros.
TEST(DoGetIPRanges, FlagsGoToTheAgentAndTextFiveToTheReply) {
  struct Row {
    const char* name;
    Bytes request;
    Events calls;
    Bytes reply;
    std::uint32_t code;
  };
  const Row rows[] = {
      {"high flags",
       RangesRequest(0xFFFFFFF0u, "tail"),
       {"create TolvGatewayAgent.GetIPRanges.1", "SetText1(a)", "SetText2(b)", "SetText3(c)", "SetText4(d)",
        "SetFlags(-16)", "Execute"},
       SuccessReply("", "tail"),
       0x44},
      {"texts only",
       Bytes().Text("a").Text("b"),
       {"create TolvGatewayAgent.GetIPRanges.1", "SetText1(a)", "SetText2(b)", "SetText3()", "SetText4()",
        "SetFlags(0)", "Execute"},
       Bytes().Text("a").U64(0).U32(0).Text("").Text(""),
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RangesFixture run;
    run.Run(row.request);
    EXPECT_EQ(run.m_transcript.m_vEvents,
              Then(row.calls, {"log Send back result data length 0", "reply " + std::to_string(row.code), "Release"}));
    EXPECT_EQ(run.OnlyReply().m_nCode, row.code);
    EXPECT_EQ(run.OnlyReply().m_vBytes, row.reply.Get());
  }
}

}  // namespace
}  // namespace gateway_test
