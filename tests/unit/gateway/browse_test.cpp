// DoBrowse against a recording fake: the calls it makes, what it logs, the
// exact reply bytes, and that every BSTR and reference is given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/gateway_commands.h"
#include "gateway_fakes.h"

namespace gateway_test {
namespace {

using Events = std::vector<std::string>;

const char kProgId[] = "create TolvGatewayAgent.FindClientsQuery.1";

using BrowseFixture = HandlerFixture<FakeFindClients, &GatewayCommands::DoBrowse>;

struct BrowseFields {
  const char* text1 = "t1";
  const char* text2 = "t2";
  const char* text3 = "t3";
  const char* text4 = "t4";
  std::uint64_t requestValue = 0x1122334455667788u;
  std::uint32_t replyCode = 0x21;
  std::uint32_t objData = 0x2A;
  std::uint32_t flags = 0;
  const char* partialName = "";
};

// The first `fields` fields of a request (all nine by default).
Bytes Encode(const BrowseFields& f, int fields = 9) {
  Bytes b;
  if (fields >= 1) b.Text(f.text1);
  if (fields >= 2) b.Text(f.text2);
  if (fields >= 3) b.Text(f.text3);
  if (fields >= 4) b.Text(f.text4);
  if (fields >= 5) b.U64(f.requestValue);
  if (fields >= 6) b.U32(f.replyCode);
  if (fields >= 7) b.U32(f.objData);
  if (fields >= 8) b.U32(f.flags);
  if (fields >= 9) b.Text(f.partialName);
  return b;
}

Events SettersFor(const BrowseFields& f) {
  return {kProgId,
          std::string("SetText1(") + f.text1 + ")",
          std::string("SetText2(") + f.text2 + ")",
          std::string("SetText3(") + f.text3 + ")",
          std::string("SetText4(") + f.text4 + ")",
          "SetNumber(256)",
          "SetFlags(" + std::to_string(static_cast<std::int32_t>(f.flags)) + ")"};
}

std::string Hex(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return buffer;
}

std::string BrowseLogLine(const BrowseFields& f) {
  return "log DoBrowse flags " + Hex(f.flags) + ", partial name [" + f.partialName + "], objData " +
         Hex(f.objData);
}

Events Concat(Events head, const Events& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Flags and partial name choose which operation, if any, gets the name.
TEST(DoBrowse, FlagsChooseTheNameOperation) {
  struct Row {
    std::uint32_t flags;
    const char* partialName;
    const char* nameCall;  // null: no name operation
  };
  const Row rows[] = {
      {0x000, "", nullptr},
      {0x000, "ab", "SetPartialName(ab)"},
      {0x100, "", "SetNameText()"},
      {0x100, "ab", "SetNameText(ab)"},
      {0x800, "", "SetPartialName()"},
      {0x800, "ab", "SetPartialName(ab)"},
      {0x900, "", "SetNameText()"},
      {0x900, "ab", "SetNameText(ab)"},
      {0x0FF, "", nullptr},
      {0x80000900u, "ab", "SetNameText(ab)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("flags " + Hex(row.flags) + " partial name [" + row.partialName + "]");
    BrowseFixture run;
    run.m_fake.m_sResultText = TOLV_W("dept1;dept2");
    BrowseFields f;
    f.flags = row.flags;
    f.partialName = row.partialName;
    run.Run(Encode(f));

    Events expected = SettersFor(f);
    if (row.nameCall != nullptr) expected.push_back(row.nameCall);
    expected = Concat(expected, {BrowseLogLine(f), "Execute", "log Send back result data length 11",
                                 "reply 33", "Release"});
    EXPECT_EQ(run.m_transcript.m_vEvents, expected);
    EXPECT_EQ(run.OnlyReply().m_vBytes,
              Bytes().Text("t1").U64(f.requestValue).U32(0x2A).Text("dept1;dept2").Text(row.partialName).Get());
  }
}

// Whatever the request lacks at its end reads as empty texts and zeros; a
// number cut inside its bytes reads as 0 and ends the request.
TEST(DoBrowse, RequestCutShortReadsMissingFieldsAsEmpty) {
  struct Row {
    int fields;        // whole fields kept
    std::size_t part;  // bytes of the next field kept as well
  };
  const Row rows[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 3}, {5, 0},
                      {6, 2}, {6, 0}, {7, 0}, {8, 0}, {8, 1}, {9, 0}};
  BrowseFields full;
  full.flags = 0x100;
  full.partialName = "pn";
  for (const Row& row : rows) {
    SCOPED_TRACE("fields " + std::to_string(row.fields) + " + " + std::to_string(row.part) + " bytes");
    BrowseFields got;
    got.text1 = row.fields >= 1 ? full.text1 : "";
    got.text2 = row.fields >= 2 ? full.text2 : "";
    got.text3 = row.fields >= 3 ? full.text3 : "";
    got.text4 = row.fields >= 4 ? full.text4 : "";
    got.requestValue = row.fields >= 5 ? full.requestValue : 0;
    got.replyCode = row.fields >= 6 ? full.replyCode : 0;
    got.objData = row.fields >= 7 ? full.objData : 0;
    got.flags = row.fields >= 8 ? full.flags : 0;
    // A text cut inside runs to the end of the data.
    got.partialName = row.fields >= 9 ? full.partialName : (row.fields == 8 && row.part > 0 ? "p" : "");

    BrowseFixture run;
    run.m_fake.m_sResultText = TOLV_W("R");
    run.Run(Encode(full, row.fields + (row.part > 0 ? 1 : 0)).Cut(Encode(full, row.fields).Size() + row.part));

    Events expected = SettersFor(got);
    if (got.flags & 0x100) expected.push_back(std::string("SetNameText(") + got.partialName + ")");
    expected = Concat(expected, {BrowseLogLine(got), "Execute", "log Send back result data length 1",
                                 "reply " + std::to_string(got.replyCode), "Release"});
    EXPECT_EQ(run.m_transcript.m_vEvents, expected);
    EXPECT_EQ(run.OnlyReply().m_vBytes, Bytes()
                                         .Text(got.text1)
                                         .U64(got.requestValue)
                                         .U32(got.objData)
                                         .Text("R")
                                         .Text(got.partialName)
                                         .Get());
  }
}

// Only a negative HRESULT of Execute is a failure; the failure reply carries
// text 1, the request value and objData only. A text handed out by a failing
// Execute is still freed (the balance check).
TEST(DoBrowse, ExecuteResultDecidesTheReply) {
  struct Row {
    HRESULT result;
    const WCHAR* text;
    bool fails;
  };
  const Row rows[] = {
      {kFailed, nullptr, true},
      {kOtherFailure, TOLV_W("partial"), true},
      {S_FALSE, TOLV_W("ok"), false},
      {S_OK, nullptr, false},  // a null result is the empty text
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("Execute " + Hex(static_cast<std::uint32_t>(row.result)));
    BrowseFixture run;
    run.m_fake.m_nExecuteResult = row.result;
    run.m_fake.m_sResultText = row.text;
    BrowseFields f;
    f.replyCode = 0;
    run.Run(Encode(f));

    Events expected = Concat(SettersFor(f), {BrowseLogLine(f), "Execute"});
    if (row.fails) {
      expected = Concat(expected, {"log Browse error", "reply 6", "Release"});
      EXPECT_EQ(run.OnlyReply().m_vBytes, Bytes().Text("t1").U64(f.requestValue).U32(0x2A).Get());
    } else {
      const std::string text = row.text != nullptr ? Printable(row.text) : "";
      expected = Concat(expected, {"log Send back result data length " + std::to_string(text.size()),
                                   "reply 0", "Release"});
      EXPECT_EQ(run.OnlyReply().m_vBytes,
                Bytes().Text("t1").U64(f.requestValue).U32(0x2A).Text(text.c_str()).Text("").Get());
    }
    EXPECT_EQ(run.m_transcript.m_vEvents, expected);
    EXPECT_TRUE(run.OnlyReply().m_bHasStream);
  }
}

// A request may ask for the success code to be 6; the success still carries
// its two further fields.
TEST(DoBrowse, SuccessWithReplyCodeSixKeepsItsResultFields) {
  BrowseFixture run;
  run.m_fake.m_sResultText = TOLV_W("x");
  BrowseFields f;
  f.replyCode = 6;
  f.partialName = "n";
  run.Run(Encode(f));
  ASSERT_EQ(run.OnlyReply().m_nCode, 6u);
  EXPECT_EQ(run.OnlyReply().m_vBytes, Bytes().Text("t1").U64(f.requestValue).U32(0x2A).Text("x").Text("n").Get());
}

// Failing setters are not noticed: the command runs on to its reply.
TEST(DoBrowse, FailingSettersDoNotStopTheCommand) {
  BrowseFixture run;
  run.m_fake.m_nSetterResult = kFailed;
  run.m_fake.m_sResultText = TOLV_W("r");
  BrowseFields f;
  f.flags = 0x800;
  run.Run(Encode(f));
  EXPECT_EQ(run.m_transcript.m_vEvents,
            Concat(SettersFor(f), {"SetPartialName()", BrowseLogLine(f), "Execute",
                                   "log Send back result data length 1", "reply 33", "Release"}));
}

// Characters the ANSI code page lacks leave as "?"; the logged length counts
// UTF-16 code units, not bytes on the wire.
TEST(DoBrowse, ResultOutsideTheCodePageArrivesAsQuestionMarks) {
  BrowseFixture run;
  run.m_fake.m_sResultText = TOLV_W("a\u00E9\u4E2D\u20AC\u0416z");
  run.Run(Encode(BrowseFields{}));
  EXPECT_EQ(run.m_transcript.m_vLogLines.back(), "Send back result data length 6");
  EXPECT_EQ(run.OnlyReply().m_vBytes, Bytes()
                                       .Text("t1")
                                       .U64(0x1122334455667788u)
                                       .U32(0x2A)
                                       .Raw({'a', 0xE9, '?', 0x80, '?', 'z', 0})
                                       .Text("")
                                       .Get());
}

// Request texts in the ANSI code page reach the agent as UTF-16 BSTRs.
TEST(DoBrowse, RequestTextsReachTheAgentAsUnicode) {
  BrowseFixture run;
  Bytes request;
  request.Raw({'c', 0xE9, 0x80, 0}).Text("").Text("").Text("").U64(1).U32(0).U32(7).U32(0).Raw({0xFC, 0});
  run.Run(request);
  const Events& events = run.m_transcript.m_vEvents;
  ASSERT_GE(events.size(), 9u);
  EXPECT_EQ(events[1], "SetText1(c\\u00E9\\u20AC)");
  EXPECT_EQ(events[7], "SetPartialName(\\u00FC)");
  EXPECT_EQ(run.m_transcript.m_vLogLines.front(), "DoBrowse flags 0, partial name [\\u00FC], objData 7");
  EXPECT_EQ(run.OnlyReply().m_vBytes,
            Bytes().Raw({'c', 0xE9, 0x80, 0}).U64(1).U32(7).Text("").Raw({0xFC, 0}).Get());
}

}  // namespace
}  // namespace gateway_test
