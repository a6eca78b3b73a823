// The four gateway commands as the console sends them and reads their
// answers, field by field.
//
// Command numbers travel as the dwData of the request; replies carry a reply
// code as their dwData. 6 is the failure code, but the browse and IP range
// requests choose their own success code, which may be 6 too, so a reply's
// layout is told by its payload, not by its code alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/wide_string.h"

namespace gwconsole {

inline constexpr std::uint32_t kBrowseDepartments = 0;
inline constexpr std::uint32_t kBrowsePCs = 1;
inline constexpr std::uint32_t kGetIPRanges = 2;
inline constexpr std::uint32_t kMessageRecipients = 5;
inline constexpr std::uint32_t kFailureCode = 6;

// Browse request (commands 0 and 1; the same layout for both).
struct BrowseRequest {
  WideString m_sText1, m_sText2, m_sText3, m_sText4;
  std::uint64_t m_nValue = 0;      // echoed in both replies
  std::uint32_t m_nReplyCode = 0;  // dwData of the success reply
  std::uint32_t m_nObjData = 0;    // logged, echoed in both replies
  std::uint32_t m_nFlags = 0;      // 0x100: name text, 0x800: partial name
  WideString m_sPartialName;     // logged, echoed in the success reply
};
std::vector<std::uint8_t> BuildBrowseRequest(const BrowseRequest& request);

// Browse answer. Success: text 1, value, objData, result, partial name.
// Failure (code 6): text 1, value, objData and nothing more.
struct BrowseReply {
  bool m_bHasResult = false;  // the success layout: result and partial name present
  WideString m_sText1;
  std::uint64_t m_nValue = 0;
  std::uint32_t m_nObjData = 0;
  WideString m_sResult;
  WideString m_sPartialName;
};
// nullopt when the payload fits neither layout exactly.
std::optional<BrowseReply> DecodeBrowseReply(const std::vector<std::uint8_t>& payload);

// IP range request (command 2).
struct IPRangesRequest {
  WideString m_sText1, m_sText2, m_sText3, m_sText4;
  std::uint64_t m_nValue = 0;      // echoed in the success reply
  std::uint32_t m_nReplyCode = 0;  // dwData of the success reply
  std::uint32_t m_nEcho = 0;       // echoed in the success reply
  std::uint32_t m_nFlags = 0;      // handed to the gateway only
  WideString m_sText5;           // echoed only, never handed to the gateway
};
std::vector<std::uint8_t> BuildIPRangesRequest(const IPRangesRequest& request);

// One line of the range list: "from|to|name|number\n".
struct IPRange {
  WideString m_sFrom, m_sTo, m_sName;
  std::int32_t m_nNumber = 0;
};

// IP range answer on success: text 1, value, echo, range list, text 5.
// (The failure reply has no payload.)
struct IPRangesReply {
  WideString m_sText1;
  std::uint64_t m_nValue = 0;
  std::uint32_t m_nEcho = 0;
  WideString m_sRangeList;  // as sent
  WideString m_sText5;
  bool m_bRowsWellFormed = false;  // the list splits into whole rows
  std::vector<IPRange> m_vRanges;  // those rows, when it does
};
// nullopt when the payload does not have the success layout exactly.
std::optional<IPRangesReply> DecodeIPRangesReply(const std::vector<std::uint8_t>& payload);

// Splits a range list into rows. Addresses and the number hold no "|", so a
// row is split at its first two bars and its last; the name may hold bars.
// nullopt for a row without its line feed, without three bars, or whose
// number is not a decimal 32-bit number.
std::optional<std::vector<IPRange>> SplitRangeList(const WideString& list);

// Message recipient request (command 5): texts 1 to 4, a number, text 5.
// The process answers only a failure (code 6, no payload); a success sends
// nothing, which a following command's reply proves.
struct RecipientsRequest {
  WideString m_sText1, m_sText2, m_sText3, m_sText4;
  std::uint32_t m_nNumber = 0;
  WideString m_sText5;  // the query text
};
std::vector<std::uint8_t> BuildRecipientsRequest(const RecipientsRequest& request);

}  // namespace gwconsole
