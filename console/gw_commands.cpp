#include "console/gw_commands.h"

#include "console/wire_codec.h"

namespace gwconsole {

namespace {

// The browse and IP range requests share their layout: texts 1-4, value,
// reply code, the value their reply echoes, flags, one more text.
template <class Request>
std::vector<std::uint8_t> BuildEchoingRequest(const Request& request, std::uint32_t echoed,
                                              const WideString& lastText) {
  WireWriter writer;
  writer.Text(request.m_sText1).Text(request.m_sText2).Text(request.m_sText3).Text(request.m_sText4);
  writer.U64(request.m_nValue).U32(request.m_nReplyCode).U32(echoed).U32(request.m_nFlags);
  writer.Text(lastText);
  return writer.Take();
}

}  // namespace

std::vector<std::uint8_t> BuildBrowseRequest(const BrowseRequest& request) {
  return BuildEchoingRequest(request, request.m_nObjData, request.m_sPartialName);
}

std::optional<BrowseReply> DecodeBrowseReply(const std::vector<std::uint8_t>& payload) {
  WireReader reader(payload);
  BrowseReply reply;
  if (!reader.Text(reply.m_sText1) || !reader.U64(reply.m_nValue) || !reader.U32(reply.m_nObjData)) {
    return std::nullopt;
  }
  if (reader.Remaining() == 0) return reply;  // the failure layout
  reply.m_bHasResult = true;
  if (!reader.Text(reply.m_sResult) || !reader.Text(reply.m_sPartialName) || !reader.Complete()) {
    return std::nullopt;
  }
  return reply;
}

std::vector<std::uint8_t> BuildIPRangesRequest(const IPRangesRequest& request) {
  return BuildEchoingRequest(request, request.m_nEcho, request.m_sText5);
}

namespace {

bool ParseInt32(const WideString& text, std::int32_t& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == TOLV_W('-') || text[i] == TOLV_W('+'))) negative = text[i++] == TOLV_W('-');
  if (i == text.size()) return false;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < TOLV_W('0') || text[i] > TOLV_W('9')) return false;
    value = value * 10 + (text[i] - TOLV_W('0'));
    if (value > 2147483648LL) return false;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

std::optional<std::vector<IPRange>> SplitRangeList(const WideString& list) {
  std::vector<IPRange> rows;
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t end = list.find(TOLV_W('\n'), start);
    if (end == WideString::npos) return std::nullopt;
    const WideString row = list.substr(start, end - start);
    start = end + 1;
    const std::size_t bar1 = row.find(TOLV_W('|'));
    const std::size_t bar2 = bar1 == WideString::npos ? bar1 : row.find(TOLV_W('|'), bar1 + 1);
    const std::size_t barLast = row.rfind(TOLV_W('|'));
    if (bar2 == WideString::npos || barLast == bar2) return std::nullopt;
    IPRange range;
    range.m_sFrom = row.substr(0, bar1);
    range.m_sTo = row.substr(bar1 + 1, bar2 - bar1 - 1);
    range.m_sName = row.substr(bar2 + 1, barLast - bar2 - 1);
    if (!ParseInt32(row.substr(barLast + 1), range.m_nNumber)) return std::nullopt;
    rows.push_back(std::move(range));
  }
  return rows;
}

std::optional<IPRangesReply> DecodeIPRangesReply(const std::vector<std::uint8_t>& payload) {
  WireReader reader(payload);
  IPRangesReply reply;
  if (!reader.Text(reply.m_sText1) || !reader.U64(reply.m_nValue) || !reader.U32(reply.m_nEcho) ||
      !reader.Text(reply.m_sRangeList) || !reader.Text(reply.m_sText5) || !reader.Complete()) {
    return std::nullopt;
  }
  if (auto rows = SplitRangeList(reply.m_sRangeList)) {
    reply.m_bRowsWellFormed = true;
    reply.m_vRanges = std::move(*rows);
  }
  return reply;
}

std::vector<std::uint8_t> BuildRecipientsRequest(const RecipientsRequest& request) {
  WireWriter writer;
  writer.Text(request.m_sText1).Text(request.m_sText2).Text(request.m_sText3).Text(request.m_sText4);
  writer.U32(request.m_nNumber);
  writer.Text(request.m_sText5);
  return writer.Take();
}

}  // namespace gwconsole
