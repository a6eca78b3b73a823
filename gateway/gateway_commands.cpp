#include "gateway/gateway_commands.h"

#include <cstdint>

#include "gateway/com_owners.h"
#include "gateway/query_interfaces.h"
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
bool CreateQuery(QueryFactory& factory, CommandLog& log, const WCHAR* progId, REFIID iid,
                 QueryPtr<Interface>& query) {
  const HRESULT hr = factory.CreateQuery(progId, iid, query.Put());
  if (hr >= 0 && query.Get() != nullptr) return true;
  log.LogLine(TOLV_W("Error creating query object %s (%x)"), progId, static_cast<unsigned>(hr));
  return false;
}

// COM's null BSTR is the empty text.
const WCHAR* TextOf(BSTR text) { return text != nullptr ? text : TOLV_W(""); }

}  // namespace

void GatewayCommands::DoBrowse(TolvData& stream) {
  TolvString text1, text2, text3, text4, partialName;
  MakeEmpty(text1);
  MakeEmpty(text2);
  MakeEmpty(text3);
  MakeEmpty(text4);
  MakeEmpty(partialName);
  std::uint64_t requestValue = 0;
  std::uint32_t replyCode = 0, objData = 0, flags = 0;
  stream.ReadString(text1)
      .ReadString(text2)
      .ReadString(text3)
      .ReadString(text4)
      .Read64(requestValue)
      .Read32(replyCode)
      .Read32(objData)
      .Read32(flags)
      .ReadString(partialName);

  QueryPtr<IFindClientsQuery> query;
  if (!CreateQuery(m_factory, m_log, kFindClientsQueryProgId, IID_IFindClientsQuery, query)) {
    TolvData reply;
    reply.WriteString(text1).Write64(requestValue).Write32(objData);
    m_sender.SendReply(kGWFailureReply, &reply);
    return;
  }

  query->SetText1(BstrArg(text1));
  query->SetText2(BstrArg(text2));
  query->SetText3(BstrArg(text3));
  query->SetText4(BstrArg(text4));
  query->SetNumber(kBrowseNumber);
  query->SetFlags(static_cast<LONG>(flags));
  if ((flags & kFlagNameText) != 0) {
    query->SetNameText(BstrArg(partialName));
  } else if ((flags & kFlagPartialName) != 0 || partialName.m_nCount > 0) {
    query->SetPartialName(BstrArg(partialName));
  }
  m_log.LogLine(TOLV_W("DoBrowse flags %x, partial name [%s], objData %x"), flags,
                partialName.m_pText, objData);

  // Declared in reverse of their cleanup: reply, result, out text, object.
  BstrOut resultText;
  TolvString result;
  MakeEmpty(result);
  if (query->Execute(resultText.Put()) < 0) {
    m_log.LogLine(TOLV_W("Browse error"));
    TolvData reply;
    reply.WriteString(text1).Write64(requestValue).Write32(objData);
    m_sender.SendReply(kGWFailureReply, &reply);
    return;
  }
  result.Assign(resultText.Get());
  TolvData reply;
  reply.WriteString(text1).Write64(requestValue).Write32(objData).WriteString(result).WriteString(
      partialName);
  m_log.LogLine(TOLV_W("Send back result data length %d"), result.m_nCount);
  m_sender.SendReply(replyCode, &reply);
}

void GatewayCommands::DoGetIPRanges(TolvData& stream) {
  TolvString text1, text2, text3, text4, text5;
  MakeEmpty(text1);
  MakeEmpty(text2);
  MakeEmpty(text3);
  MakeEmpty(text4);
  MakeEmpty(text5);
  std::uint64_t requestValue = 0;
  std::uint32_t replyCode = 0, echoValue = 0, flags = 0;
  stream.ReadString(text1)
      .ReadString(text2)
      .ReadString(text3)
      .ReadString(text4)
      .Read64(requestValue)
      .Read32(replyCode)
      .Read32(echoValue)
      .Read32(flags)
      .ReadString(text5);

  QueryPtr<IGetIPRangesQuery> query;
  if (!CreateQuery(m_factory, m_log, kGetIPRangesQueryProgId, IID_IGetIPRangesQuery, query)) {
    m_sender.SendReply(kGWFailureReply, nullptr);
    return;
  }

  query->SetText1(BstrArg(text1));
  query->SetText2(BstrArg(text2));
  query->SetText3(BstrArg(text3));
  query->SetText4(BstrArg(text4));
  query->SetFlags(static_cast<LONG>(flags));

  LONG count = 0;
  if (query->Execute(&count) < 0) {
    m_log.LogLine(TOLV_W("Browse error"));
    m_sender.SendReply(kGWFailureReply, nullptr);
    return;
  }

  TolvString ranges(TolvString::CapacityBytes{kRangeListBytes});
  TOLV_REQUIRE(ranges.IsValid() && ranges.m_nCount == 0);
  for (LONG index = 0; index < count; ++index) {
    BstrOut low, high, label;
    LONG value = 0;
    if (query->GetRange(index, low.Put(), high.Put(), label.Put(), &value) >= 0) {
      AppendFormat(ranges, TOLV_W("%s|%s|%s|%d\n"), TextOf(low.Get()), TextOf(high.Get()),
                   TextOf(label.Get()), value);
    }
  }

  TolvData reply;
  reply.WriteString(text1).Write64(requestValue).Write32(echoValue).WriteString(ranges).WriteString(
      text5);
  m_log.LogLine(TOLV_W("Send back result data length %d"), ranges.m_nCount);
  m_sender.SendReply(replyCode, &reply);
}

void GatewayCommands::DoGetMessageRecipients(TolvData& stream) {
  TolvString text1, text2, text3, text4, text5;
  MakeEmpty(text1);
  MakeEmpty(text2);
  MakeEmpty(text3);
  MakeEmpty(text4);
  MakeEmpty(text5);
  // Carried by the request; the query has no use for it.
  std::uint32_t number = 0;
  stream.ReadString(text1)
      .ReadString(text2)
      .ReadString(text3)
      .ReadString(text4)
      .Read32(number)
      .ReadString(text5);

  QueryPtr<IGetMessageRecipientListQuery> query;
  if (!CreateQuery(m_factory, m_log, kGetMessageRecipientListQueryProgId,
                   IID_IGetMessageRecipientListQuery, query)) {
    m_sender.SendReply(kGWFailureReply, nullptr);
    return;
  }

  query->SetText1(BstrArg(text1));
  query->SetText2(BstrArg(text2));
  query->SetText3(BstrArg(text3));
  query->SetText4(BstrArg(text4));
  query->SetQueryText(BstrArg(text5));

  // A successful run is not answered: the console expects nothing.
  BstrOut result;
  if (query->Execute(result.Put()) < 0) {
    m_log.LogLine(TOLV_W("Get message recipients error"));
    m_sender.SendReply(kGWFailureReply, nullptr);
  }
}
