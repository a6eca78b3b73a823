// Seam: how a command's handler answers the console. Interface only.
#pragma once

#include <cstdint>

class TolvData;

// The reply code for every failure, and the only answer to a number that has
// no handler (sent without payload).
inline constexpr std::uint32_t kGWFailureReply = 6;

// Sends one reply to the console: `code` travels as dwData, the stream's
// valid bytes as the payload; a null stream sends cbData 0 and lpData null.
class ReplySender {
 public:
  virtual void SendReply(std::uint32_t code, TolvData* stream) = 0;

 protected:
  ~ReplySender() = default;
};
