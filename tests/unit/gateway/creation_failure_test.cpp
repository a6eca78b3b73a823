// A query object that cannot be created: each handler logs the ProgID and
// the HRESULT, answers its command's failure reply and calls nothing else.
// A creation that reports success yet hands out no object counts as failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/gateway_commands.h"
#include "gateway_fakes.h"

namespace gateway_test {
namespace {

using Events = std::vector<std::string>;

constexpr HRESULT kNoSuchProgId = static_cast<HRESULT>(0x800401F3u);   // from the ProgID lookup
constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154u);  // from instantiation

const Bytes kBrowseRequest =
    Bytes().Text("t1").Text("t2").Text("t3").Text("t4").U64(0xAABBCCDDEEFF0011u).U32(0x21).U32(0x2A).U32(0x100).Text("pn");
const Bytes kRangesRequest = Bytes().Text("a").Text("b").Text("c").Text("d").U64(5).U32(0x44).U32(0x55).U32(1).Text("e");
const Bytes kRecipientsRequest = Bytes().Text("a").Text("b").Text("c").Text("d").U32(5).Text("e");

struct Row {
  const char* name;
  HRESULT failure;
  bool nullObject;  // with `failure` as the success it reports
  std::string hex;
};
const Row kRows[] = {{"ProgID not resolved", kNoSuchProgId, false, "800401f3"},
                     {"class not created", kClassNotRegistered, false, "80040154"},
                     {"interface refused", E_NOINTERFACE, false, "80004002"},
                     {"S_OK without an object", S_OK, true, "0"},
                     {"S_FALSE without an object", S_FALSE, true, "1"}};

template <class Fake, class Handler>
void CheckCreationFailure(const char* progId, const Bytes& request, Handler handler,
                          const std::vector<std::uint8_t>& replyBytes, bool replyHasStream) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Transcript transcript;
    Fake fake{transcript};
    FakeFactory factory{transcript, fake};
    if (row.nullObject) {
      factory.m_bNullObject = true;
      factory.m_nSuccess = row.failure;
    } else {
      factory.m_nFailure = row.failure;
    }
    RecordingLog log{TranscriptLog(transcript)};
    RecordingSender sender{transcript};
    GatewayCommands commands{factory, log, sender};
    const std::int64_t liveBefore = LiveBstrs();
    Request stream(request);
    (commands.*handler)(stream.Stream());
    ExpectBalanced(fake, transcript, liveBefore);
    EXPECT_EQ(transcript.m_vEvents, (Events{std::string("create ") + progId,
                                         std::string("log Error creating query object ") + progId + " (" +
                                             row.hex + ")",
                                         "reply 6"}));
    ASSERT_EQ(transcript.m_vReplies.size(), 1u);
    EXPECT_EQ(transcript.m_vReplies[0].m_bHasStream, replyHasStream);
    EXPECT_EQ(transcript.m_vReplies[0].m_vBytes, replyBytes);
  }
}

TEST(GatewayCreationFailure, BrowseAnswersTheBrowseFailureReply) {
  CheckCreationFailure<FakeFindClients>("TolvGatewayAgent.FindClientsQuery.1", kBrowseRequest,
                                        &GatewayCommands::DoBrowse,
                                        Bytes().Text("t1").U64(0xAABBCCDDEEFF0011u).U32(0x2A).Get(), true);
}

TEST(GatewayCreationFailure, IPRangesAnswersSixWithoutPayload) {
  CheckCreationFailure<FakeGetIPRanges>("TolvGatewayAgent.GetIPRanges.1", kRangesRequest,
                                        &GatewayCommands::DoGetIPRanges, {}, false);
}

TEST(GatewayCreationFailure, MessageRecipientsAnswersSixWithoutPayload) {
  CheckCreationFailure<FakeGetMessageRecipientList>("TolvGatewayAgent.GetMessageRecipientList.1",
                                                    kRecipientsRequest,
                                                    &GatewayCommands::DoGetMessageRecipients, {}, false);
}

}  // namespace
}  // namespace gateway_test
