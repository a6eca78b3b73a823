// The requests that the channel benchmarks send, byte for byte the same in
// the client under Wine and in the in-process path driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench_requests {

enum class Command { kBrowse, kIpRanges, kUnknown };

// The success code our requests ask for; the failure code is 6.
inline constexpr std::uint32_t kRequestedReplyCode = 100;
inline constexpr std::uint32_t kFailureCode = 6;

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void PutU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void PutText(std::vector<std::uint8_t>& out, std::size_t letters) {
  out.insert(out.end(), letters, static_cast<std::uint8_t>('a'));
  out.push_back(0);
}

// Fixed part of a browse or IP range request with empty texts: five text
// terminators, the 8-byte request value and three 32-bit numbers.
inline constexpr size_t kRequestFrame = 5 + 8 + 3 * 4;

// What the browse request asks for: the sample agent browses PCs for text 1
// "pcs" (anything else fails the query).
inline constexpr char kBrowseWhat[] = "pcs";
inline constexpr size_t kBrowseWhatLength = sizeof(kBrowseWhat) - 1;

inline void PutBytes(std::vector<std::uint8_t>& out, const char* text) {
  for (; *text; ++text) out.push_back(static_cast<std::uint8_t>(*text));
  out.push_back(0);
}

// A request of exactly `size` bytes (at least kRequestFrame + 3). Flags 0 and
// an empty partial name ask for the whole list. The padding goes where it
// selects nothing but still travels through the whole path: for the browse
// into text 3 (handed to the agent; the reply is the PC list, whatever the
// size), for the IP ranges into text 1 (handed to the agent and echoed at the
// head of the reply, so the reply grows with the request).
inline std::vector<std::uint8_t> BuildRequest(Command kind, std::size_t size) {
  std::vector<std::uint8_t> out;
  out.reserve(size);
  if (kind == Command::kUnknown) {
    out.assign(size, static_cast<std::uint8_t>('a'));
    return out;
  }
  if (kind == Command::kBrowse) {
    PutBytes(out, kBrowseWhat);                              // text 1
    PutText(out, 0);                                         // text 2: every department
    PutText(out, size - kRequestFrame - kBrowseWhatLength);  // text 3
  } else {
    PutText(out, size - kRequestFrame);  // text 1
    PutText(out, 0);                     // text 2
    PutText(out, 0);                     // text 3
  }
  PutText(out, 0);                     // text 4
  PutU64(out, 0x1122334455667788ull);  // request value
  PutU32(out, kRequestedReplyCode);
  PutU32(out, 0x42);  // objData / echo value
  PutU32(out, 0);     // flags
  PutText(out, 0);    // partial name / text 5
  return out;
}

}  // namespace bench_requests
