// The command channel between the console and this process: the seams that
// the queue, the dispatch and the command handlers meet at.
//
// Commands arrive as (number, payload bytes); replies leave through a
// one-method ReplySender; every step is written through CommandLog::LogLine.
// Nothing here sees a window handle, so host tests drive it with fakes.
#pragma once

#include <cstdint>

#include "platform/win32.h"

class TolvData;

// Sends one reply to the console: `code` travels as dwData, the stream's
// valid bytes as the payload; a null stream sends cbData 0 and lpData null.
class ReplySender {
 public:
  virtual void SendReply(std::uint32_t code, TolvData* stream) = 0;

 protected:
  ~ReplySender() = default;
};

// The numbered log. LogLine formats with the wsprintf format language into a
// 256-character message (cut to fit, never overrun) and hands it to
// AppendMessage, which numbers and stores it.
class CommandLog {
 public:
  void LogLine(const WCHAR* format, ...);
  virtual void AppendMessage(const WCHAR* message) = 0;

 protected:
  ~CommandLog() = default;
};

// The three gateway commands, each given the command's read-only stream at
// its start. Implemented by the gateway layer; faked in host tests.
class CommandHandlers {
 public:
  virtual void DoBrowse(TolvData& stream) = 0;
  virtual void DoGetIPRanges(TolvData& stream) = 0;
  virtual void DoGetMessageRecipients(TolvData& stream) = 0;

 protected:
  ~CommandHandlers() = default;
};
