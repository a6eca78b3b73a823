// The handlers with the system's COM creation and the registered sample
// agent: the same calls that the fakes see must reach a real object in
// another module, through the identifiers and places that both share. The
// agent's "echo" and failure switches (text 4) make its answers depend on
// what it was given, not on its data file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/wire_codec.h"
#include "gateway/com_query_factory_win.h"
#include "gateway/gateway_commands.h"
#include "gateway_fakes.h"
#include "platform/unique_owner_win.h"

namespace gateway_test {
namespace {

class GatewayWithAgent : public ::testing::Test {
 protected:
  // A failed assert in SetUp keeps the test body from running, so no handler is called without
  // COM. The check is for zero or above because COM also has success codes other than 0.
  void SetUp() override { ASSERT_GE(m_apartment.Result(), 0); }

  // Declared first so that it is destroyed last, after the factory and the commands, which may
  // still need COM while they go.
  const ComApartment m_apartment;
  // The log and the sender below both write to this one object, so it has to come before them.
  // Tests that loop empty it by assignment, which keeps those references good.
  Transcript m_transcript;
  ComQueryFactory m_factory;
  RecordingLog log{TranscriptLog(m_transcript)};
  RecordingSender m_sender{m_transcript};
  GatewayCommands m_commands{m_factory, log, m_sender};
};

TEST_F(GatewayWithAgent, BrowseReachesTheNameOperationTheFlagsChoose) {
  struct Row {
    // 0x900 sends the text to the name operation, 0x800 alone to the partial one, and 0 to
    // neither. The echo writes "(unset)" where the operation was not called and "[]" where it was
    // called with an empty text, so the second and third rows differ.
    std::uint32_t flags;
    const char* partialName;
    const char* name;
    const char* partial;
  };
  const Row rows[] = {
      {0x900, "ab", "name=[ab]", "partial=(unset)"},
      {0x800, "", "name=(unset)", "partial=[]"},
      {0x000, "", "name=(unset)", "partial=(unset)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_transcript = Transcript{};
    // The fields must be in the order the handler reads them: four texts, a 64-bit value, the
    // reply code 0x31, the object data 0x77, the flags and the partial name.
    Request request(Bytes()
                        .Text("departments")
                        .Text("t2")
                        .Text("t3")
                        .Text("echo")
                        .U64(0x0102030405060708u)
                        .U32(0x31)
                        .U32(0x77)
                        .U32(row.flags)
                        .Text(row.partialName));
    m_commands.DoBrowse(request.Stream());
    ASSERT_EQ(m_transcript.m_vReplies.size(), 1u);
    EXPECT_EQ(m_transcript.m_vReplies[0].m_nCode, 0x31u);
    // Read strictly: every field whole, every text with its 0 byte.
    gwconsole::WireReader reply(m_transcript.m_vReplies[0].m_vBytes);
    std::string text1;
    std::uint64_t value = 0;
    std::uint32_t objData = 0;
    std::string result;
    std::string partialName;
    // The && chain reads the fields in wire order and stops at the first that fails. It is an
    // assert because the values below would mean nothing after a failed read.
    ASSERT_TRUE(reply.AnsiText(text1) && reply.U64(value) && reply.U32(objData) && reply.AnsiText(result) &&
                reply.AnsiText(partialName));
    EXPECT_EQ(text1, "departments");
    // All eight bytes differ, so a swapped or cut value would show.
    EXPECT_EQ(value, 0x0102030405060708u);
    EXPECT_EQ(objData, 0x77u);
    EXPECT_NE(result.find("text1=[departments] text2=[t2] text3=[t3] text4=[echo] number=256"), std::string::npos)
        << result;
    char flags[32];
    // The echo gives the flags in lower-case hex, so 0x900 is looked for as "flags=0x900".
    std::snprintf(flags, sizeof flags, "flags=0x%x", row.flags);
    EXPECT_NE(result.find(flags), std::string::npos) << result;
    EXPECT_NE(result.find(row.name), std::string::npos) << result;
    EXPECT_NE(result.find(row.partial), std::string::npos) << result;
    // The reply's last field is the text as it was sent, also in the row where the flags passed it
    // on as the name.
    EXPECT_EQ(partialName, row.partialName);
    EXPECT_TRUE(reply.Complete()) << reply.Remaining() << " bytes left over";
  }
}

TEST_F(GatewayWithAgent, FailuresOfTheAgentBecomeFailureReplies) {
  // The request asks for reply code 1, but a failure is answered with code 6, so the requested
  // code does not appear in any reply.
  Request browse(Bytes().Text("departments").Text("").Text("").Text("fail:execute").U64(9).U32(1).U32(2).U32(0).Text(""));
  m_commands.DoBrowse(browse.Stream());
  Request ranges(Bytes().Text("").Text("").Text("").Text("fail:execute").U64(9).U32(1).U32(2).U32(0).Text(""));
  m_commands.DoGetIPRanges(ranges.Stream());
  Request recipients(Bytes().Text("").Text("").Text("").Text("fail:execute").U32(0).Text(""));
  m_commands.DoGetMessageRecipients(recipients.Stream());

  // Browse logs its parameters before it runs, the other two log only the error. A failed range
  // query logs "Browse error" too, so that text does not tell the two apart.
  EXPECT_EQ(m_transcript.m_vLogLines,
            (std::vector<std::string>{"DoBrowse flags 0, partial name [], objData 2", "Browse error",
                                      "Browse error", "Get message recipients error"}));
  ASSERT_EQ(m_transcript.m_vReplies.size(), 3u);
  EXPECT_EQ(m_transcript.m_vReplies[0].m_nCode, 6u);
  // Browse's failure reply still carries the first text, the 64-bit value and the object data, by
  // which the caller can match it to its request.
  EXPECT_EQ(m_transcript.m_vReplies[0].m_vBytes, Bytes().Text("departments").U64(9).U32(2).Get());
  // The failures of the other two have no stream at all, which is not the same as an empty one.
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(m_transcript.m_vReplies[i].m_nCode, 6u);
    EXPECT_FALSE(m_transcript.m_vReplies[i].m_bHasStream);
  }
}

TEST_F(GatewayWithAgent, RecipientsSucceedSilently) {
  // This request is shorter than the others: one 32-bit field between the texts, and no reply code
  // or object data.
  Request request(Bytes().Text("recipients").Text("").Text("").Text("").U32(99).Text("Sales"));
  m_commands.DoGetMessageRecipients(request.Stream());
  // Success leaves neither a log line nor a reply, while a failed query leaves one of each.
  EXPECT_TRUE(m_transcript.m_vLogLines.empty());
  EXPECT_TRUE(m_transcript.m_vReplies.empty());
}

TEST_F(GatewayWithAgent, RangeCountsOfZeroOrBelowGiveAnEmptyList) {
  // Text 4 tells the agent which count to report. A negative count must be taken like 0 and not
  // used as a size.
  for (const char* count : {"count:0", "count:-3"}) {
    SCOPED_TRACE(count);
    m_transcript = Transcript{};
    Request request(Bytes().Text("a").Text("").Text("").Text(count).U64(4).U32(0x12).U32(0x34).U32(0).Text("five"));
    m_commands.DoGetIPRanges(request.Stream());
    ASSERT_EQ(m_transcript.m_vReplies.size(), 1u);
    EXPECT_EQ(m_transcript.m_vReplies[0].m_nCode, 0x12u);
    // The empty list is still a field, an empty text between the object data and the last text, so
    // the reply keeps its layout.
    EXPECT_EQ(m_transcript.m_vReplies[0].m_vBytes, Bytes().Text("a").U64(4).U32(0x34).Text("").Text("five").Get());
  }
}

}  // namespace
}  // namespace gateway_test

namespace gateway_test {
namespace {

// The agent refuses its class objects while the client's environment asks it
// to: the registered class cannot be created.
TEST_F(GatewayWithAgent, RefusedCreationIsLoggedAndAnswered) {
  // Has to be set before the call, as the handler creates its query object during it.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TOLV_AGENT_REFUSE_CREATE", L"1"));
  Request request(Bytes().Text("a").Text("b").Text("c").Text("d").U32(0).Text("e"));
  m_commands.DoGetMessageRecipients(request.Stream());
  // Removed before the first assert below: a failed assert leaves the test at once, and the
  // variable would go on refusing creation in later tests of this process.
  SetEnvironmentVariableW(L"TOLV_AGENT_REFUSE_CREATE", nullptr);
  // Which failure COM reports for a refused class object is COM's affair.
  ASSERT_EQ(m_transcript.m_vLogLines.size(), 1u);
  // The prefix stops after the first hex digit. A failing HRESULT has its top bit set, and the 8
  // is all the test asks of the code.
  EXPECT_EQ(m_transcript.m_vLogLines[0].rfind(
                "Error creating query object TolvGatewayAgent.GetMessageRecipientList.1 (8", 0),
            0u)
      << m_transcript.m_vLogLines[0];
  ASSERT_EQ(m_transcript.m_vReplies.size(), 1u);
  EXPECT_EQ(m_transcript.m_vReplies[0].m_nCode, 6u);
  EXPECT_FALSE(m_transcript.m_vReplies[0].m_bHasStream);
}

}  // namespace
}  // namespace gateway_test
