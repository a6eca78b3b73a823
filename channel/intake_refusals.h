// The log of refused commands, kept short in a flood: one line when a
// program's commands begin to be refused, naming the first, and one with
// the count when that run of refusals ends (the program gets a command in
// again, another program is refused, or the queue has emptied).
#pragma once

#include <cstdint>

#include "channel/seam_command_log.h"
#include "platform/win32.h"

enum class RefusalCause {
  kQueueFull,  // the whole queue holds its limit
  kShareFull,  // the sender's program holds its share
  kNoMemory,   // the payload could not be copied
};

class IntakeRefusals {
 public:
  explicit IntakeRefusals(CommandLog& log) : m_log(log) {}

  void Refused(DWORD program, HWND window, std::uint32_t number, DWORD size, RefusalCause cause);
  // A command of `program` was taken in.
  void TakenIn(DWORD program);
  // Nothing is queued any more.
  void QueueEmptied() { EndRun(); }

 private:
  void EndRun();

  CommandLog& m_log;
  bool m_bInRun = false;
  DWORD m_nProgram = 0;
  std::uint64_t m_nCommands = 0;
  std::uint64_t m_nBytes = 0;
};
