#include "gateway/gateway_commands.h"

#include <cstdint>

#include "gateway/com_owners.h"
#include "gateway/query_interfaces.h"
#include "gateway/range_line.h"
#include "platform/fail_stop.h"
#include "stream/codepage_stream.h"
#include "text/tolv_string.h"

namespace {

// Browse flags that choose the operation which receives the partial name.
constexpr std::uint32_t kFlagNameText = 0x100;
constexpr std::uint32_t kFlagPartialName = 0x800;

// The number every browse hands to SetNumber.
constexpr LONG kBrowseNumber = 256;

// The range list's first buffer: 2047 characters and the terminator.
constexpr INT kRangeListBytes = 4096;

void MakeEmpty(TolvString& text) {
  text.Assign(TOLV_W(""));
  TOLV_REQUIRE(text.IsValid() && text.m_nCount == 0);
}

// Creates the query object; on failure logs which one and why.
template <class Interface>
bool CreateQuery(QueryFactory& factory, CommandLog& log, const WCHAR* progId, REFIID iid, ComPtr<Interface>& query) {
  const HRESULT hr = factory.CreateQuery(progId, iid, query.Put());
  if (hr >= 0 && query.Get() != nullptr) return true;
  log.LogLine(TOLV_W("Error creating query object %s (%x)"), progId, static_cast<unsigned>(hr));
  return false;
}

// Texts 1 to 4: every request starts with them and every query is given them.
class RequestTexts {
 public:
  RequestTexts() {
    for (TolvString& text : m_aText) MakeEmpty(text);
  }
  DataStream& ReadFrom(DataStream& stream) {
    return stream.ReadString(m_aText[0]).ReadString(m_aText[1]).ReadString(m_aText[2]).ReadString(m_aText[3]);
  }
  const TolvString& First() const { return m_aText[0]; }

  // SetText1 to SetText4 in that order, each through the first four kept
  // places.
  template <class Interface>
  void HandTo(const ComPtr<Interface>& query, KeptBstr (&places)[5]) const {
    query->SetText1(places[0].Hold(m_aText[0]));
    query->SetText2(places[1].Hold(m_aText[1]));
    query->SetText3(places[2].Hold(m_aText[2]));
    query->SetText4(places[3].Hold(m_aText[3]));
  }

 private:
  TolvString m_aText[4];
};

// The browse and IP range requests: texts 1-4, request value (64-bit), reply
// code, a value that goes back in the reply (objData, the echo value), flags
// and one more text (the partial name, text 5). Their replies start alike.
struct EchoingRequest {
  explicit EchoingRequest(DataStream& stream) {
    MakeEmpty(m_sTrailingText);
    m_texts.ReadFrom(stream)
        .Read64(m_nRequestValue)
        .Read32(m_nReplyCode)
        .Read32(m_nEchoedValue)
        .Read32(m_nFlags)
        .ReadString(m_sTrailingText);
  }
  // Text 1, the request value and the echoed value.
  DataStream& WriteEcho(DataStream& reply) const {
    return reply.WriteString(m_texts.First()).Write64(m_nRequestValue).Write32(m_nEchoedValue);
  }

  RequestTexts m_texts;
  std::uint64_t m_nRequestValue = 0;
  std::uint32_t m_nReplyCode = 0;    // the success reply's dwData
  std::uint32_t m_nEchoedValue = 0;  // objData for a browse, the echo value for IP ranges
  std::uint32_t m_nFlags = 0;
  TolvString m_sTrailingText;        // the partial name for a browse, text 5 for IP ranges
};

}  // namespace

void GatewayCommands::Handle(const CommandRow& row, const CommandCall& call) {
  switch (row.m_eHandler) {
    case CommandHandler::kBrowse:
      DoBrowse(call.m_stream);
      return;
    case CommandHandler::kGetIPRanges:
      DoGetIPRanges(call.m_stream);
      return;
    case CommandHandler::kGetMessageRecipients:
      DoGetMessageRecipients(call.m_stream);
      return;
  }
  TOLV_REQUIRE(false);
}

void GatewayCommands::DoBrowse(TolvData& stream) {
  const EchoingRequest request(stream);
  const std::uint32_t flags = request.m_nFlags;
  const TolvString& partialName = request.m_sTrailingText;

  ComPtr<IFindClientsQuery> query;
  if (!CreateQuery(m_factory, m_log, kFindClientsQueryProgId, IID_IFindClientsQuery, query)) {
    TolvData reply;
    request.WriteEcho(reply);
    m_sender.SendReply(kGWFailureReply, &reply);
    return;
  }

  request.m_texts.HandTo(query, m_aInput);
  query->SetNumber(kBrowseNumber);
  query->SetFlags(static_cast<LONG>(flags));
  if ((flags & kFlagNameText) != 0) {
    query->SetNameText(m_aInput[4].Hold(partialName));
  } else if ((flags & kFlagPartialName) != 0 || partialName.m_nCount > 0) {
    query->SetPartialName(m_aInput[4].Hold(partialName));
  }
  m_log.LogLine(TOLV_W("DoBrowse flags %x, partial name [%s], objData %x"), flags,
                partialName.m_pText, request.m_nEchoedValue);

  // Declared in reverse of their cleanup: reply, result, out text, object.
  UniqueBstr resultText;
  TolvString result;
  MakeEmpty(result);
  if (query->Execute(resultText.Put()) < 0) {
    m_log.LogLine(TOLV_W("Browse error"));
    TolvData reply;
    request.WriteEcho(reply);
    m_sender.SendReply(kGWFailureReply, &reply);
    return;
  }
  result.Assign(resultText.Get());
  TolvData reply;
  request.WriteEcho(reply).WriteString(result).WriteString(partialName);
  m_log.LogLine(TOLV_W("Send back result data length %d"), result.m_nCount);
  m_sender.SendReply(request.m_nReplyCode, &reply);
}

void GatewayCommands::DoGetIPRanges(TolvData& stream) {
  const EchoingRequest request(stream);

  ComPtr<IGetIPRangesQuery> query;
  if (!CreateQuery(m_factory, m_log, kGetIPRangesQueryProgId, IID_IGetIPRangesQuery, query)) {
    m_sender.SendReply(kGWFailureReply, nullptr);
    return;
  }

  request.m_texts.HandTo(query, m_aInput);
  query->SetFlags(static_cast<LONG>(request.m_nFlags));

  LONG count = 0;
  if (query->Execute(&count) < 0) {
    m_log.LogLine(TOLV_W("Browse error"));
    m_sender.SendReply(kGWFailureReply, nullptr);
    return;
  }

  TolvString ranges(TolvString::CapacityBytes{kRangeListBytes});
  TOLV_REQUIRE(ranges.IsValid() && ranges.m_nCount == 0);
  for (LONG index = 0; index < count; ++index) {
    UniqueBstr low, high, label;
    LONG value = 0;
    if (query->GetRange(index, low.Put(), high.Put(), label.Put(), &value) >= 0) {
      AppendRangeLine(ranges, low.Get(), high.Get(), label.Get(), value);
    }
  }

  TolvData reply;
  request.WriteEcho(reply).WriteString(ranges).WriteString(request.m_sTrailingText);
  m_log.LogLine(TOLV_W("Send back result data length %d"), ranges.m_nCount);
  m_sender.SendReply(request.m_nReplyCode, &reply);
}

void GatewayCommands::DoGetMessageRecipients(TolvData& stream) {
  RequestTexts texts;
  TolvString queryText;
  MakeEmpty(queryText);
  // Carried by the request; the query has no use for it.
  std::uint32_t number = 0;
  texts.ReadFrom(stream).Read32(number).ReadString(queryText);

  ComPtr<IGetMessageRecipientListQuery> query;
  if (!CreateQuery(m_factory, m_log, kGetMessageRecipientListQueryProgId,
                   IID_IGetMessageRecipientListQuery, query)) {
    m_sender.SendReply(kGWFailureReply, nullptr);
    return;
  }

  texts.HandTo(query, m_aInput);
  query->SetQueryText(m_aInput[4].Hold(queryText));

  // A successful run is not answered: the console expects nothing.
  UniqueBstr result;
  if (query->Execute(result.Put()) < 0) {
    m_log.LogLine(TOLV_W("Get message recipients error"));
    m_sender.SendReply(kGWFailureReply, nullptr);
  }
}
