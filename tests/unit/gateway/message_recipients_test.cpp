// DoGetMessageRecipients against a recording fake: the texts it hands on,
// silence after a success, the failure reply, and the balance of BSTRs and
// references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/gateway_commands.h"
#include "gateway_fakes.h"

namespace gateway_test {
namespace {

using Events = std::vector<std::string>;

using RecipientsFixture = HandlerFixture<FakeGetMessageRecipientList, &GatewayCommands::DoGetMessageRecipients>;

TEST(DoGetMessageRecipients, HandsOnFiveTextsAndAnswersOnlyFailure) {
  struct Row {
    const char* name;
    Bytes request;
    HRESULT result;
    const WCHAR* resultText;
    Events expected;
  };
  // The events of a request that arrives whole. The number between the fourth and fifth texts
  // leaves no event of its own.
  const Events full = {"create TolvGatewayAgent.GetMessageRecipientList.1",
                       "SetText1(one)",
                       "SetText2(two)",
                       "SetText3(three)",
                       "SetText4(four)",
                       "SetQueryText(five)",
                       "Execute"};
  // Takes head by value, so full stays unchanged and can serve several rows.
  auto then = [](Events head, const Events& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // S_FALSE is a success code, so that row expects neither log line nor reply. The last row
  // supplies two of the number's four bytes; the query text then arrives empty, yet Execute still
  // runs and its failure is answered as usual. No result text shows up in an expected list, not
  // even the one left by a failed Execute.
  const Row rows[] = {
      {"success sends nothing", Bytes().Text("one").Text("two").Text("three").Text("four").U32(0).Text("five"),
       S_OK, TOLV_W("recipients"), then(full, {"Release"})},
      {"the number changes nothing",
       Bytes().Text("one").Text("two").Text("three").Text("four").U32(0xFFFFFFFFu).Text("five"), S_FALSE,
       nullptr, then(full, {"Release"})},
      {"failure: the log line, then one reply",
       Bytes().Text("one").Text("two").Text("three").Text("four").U32(9).Text("five"), kFailed,
       TOLV_W("half a list"), then(full, {"log Get message recipients error", "reply 6", "Release"})},
      {"cut after text 2: the rest go as empty BSTRs", Bytes().Text("one").Text("two"), S_OK, nullptr,
       {"create TolvGatewayAgent.GetMessageRecipientList.1", "SetText1(one)", "SetText2(two)", "SetText3()",
        "SetText4()", "SetQueryText()", "Execute", "Release"}},
      {"cut inside the number", Bytes().Text("one").Text("two").Text("three").Text("four").Raw({1, 2}),
       kOtherFailure, nullptr,
       {"create TolvGatewayAgent.GetMessageRecipientList.1", "SetText1(one)", "SetText2(two)",
        "SetText3(three)", "SetText4(four)", "SetQueryText()", "Execute", "log Get message recipients error",
        "reply 6", "Release"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecipientsFixture run;
    // The fake's answers must be set before Run, which executes the query.
    run.m_fake.m_nExecuteResult = row.result;
    run.m_fake.m_sResultText = row.resultText;
    run.Run(row.request);
    EXPECT_EQ(run.m_transcript.m_vEvents, row.expected);
    // For the rows that succeed this loop has nothing to visit; the event list above is what
    // proves their silence.
    for (const Reply& reply : run.m_transcript.m_vReplies) {
      EXPECT_EQ(reply.m_nCode, 6u);
      EXPECT_FALSE(reply.m_bHasStream);
    }
  }
}

}  // namespace
}  // namespace gateway_test
