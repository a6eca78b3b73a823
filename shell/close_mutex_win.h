// The console's close mutex, opened for waiting only, once the main window
// and its log exist. Windows target only.
#pragma once

#include "channel/seam_command_log.h"
#include "platform/unique_owner_win.h"
#include "platform/win32.h"

class CloseMutex {
 public:
  // Opens "Local\CLOSE:<server>" and logs whether that worked.
  void Open(const WCHAR* server, CommandLog& log);
  // Null when the mutex could not be opened.
  HANDLE Handle() const { return m_hMutex.Get(); }

 private:
  UniqueHandle m_hMutex;
};
