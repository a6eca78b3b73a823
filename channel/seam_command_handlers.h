// Seam: the gateway commands as the dispatch calls them. Interface only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "channel/command_table.h"
#include "platform/win32.h"

class TolvData;

// The queue as a command finds it when it is taken off (itself not counted).
struct ChannelState {
  std::size_t m_nQueuedCommands;
  std::uint64_t m_nQueuedBytes;
};

// One command as its handler gets it: the read-only stream at its start, and
// what its row says it uses (null otherwise).
struct CommandCall {
  TolvData& m_stream;
  const WCHAR* m_pServerName;      // kUsesServerName
  const ChannelState* m_pChannel;  // kUsesChannelState
};

// Each handler answers through the ReplySender it was built with; one method
// runs every row of the command table.
class CommandHandlers {
 public:
  virtual void Handle(const CommandRow& row, const CommandCall& call) = 0;

 protected:
  ~CommandHandlers() = default;
};
