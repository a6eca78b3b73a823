// Seam: the process's log as every part writes to it. Interface only (the
// formatting of LogLine is channel/command_log.cpp's).
#pragma once

#include "platform/win32.h"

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
