// Browses told apart by the value both their replies echo: what the tests of
// reply order and reply targets send, and the values read back in order.
#pragma once

#include <cstdint>
#include <vector>

#include "console/gw_commands.h"
#include "console/gw_console.h"

namespace gwconsole::e2e {

// A browse for `text1` whose replies, success (code 40) or failure alike,
// echo `value`.
inline std::vector<std::uint8_t> TaggedBrowse(const wchar_t* text1, std::uint64_t value) {
  BrowseRequest request;
  request.m_sText1 = text1;
  request.m_nValue = value;
  request.m_nReplyCode = 40;
  return BuildBrowseRequest(request);
}

// The echoed value of each reply in arrival order; ~0 for a reply that is no
// browse reply.
inline std::vector<std::uint64_t> TagsOf(const std::vector<ConsoleReply>& replies) {
  std::vector<std::uint64_t> tags;
  for (const ConsoleReply& reply : replies) {
    const auto decoded = DecodeBrowseReply(reply.m_vPayload);
    tags.push_back(decoded ? decoded->m_nValue : ~std::uint64_t{0});
  }
  return tags;
}

}  // namespace gwconsole::e2e
