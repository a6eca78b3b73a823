#include "shell/close_mutex_win.h"

#include "channel/server_names.h"

void CloseMutex::Open(const WCHAR* server, CommandLog& log) {
  WCHAR name[kMutexNameChars];
  FormatCloseMutexName(server, name);
  m_hMutex.Reset(OpenMutexW(SYNCHRONIZE, FALSE, name));
  if (m_hMutex) {
    log.LogLine(L"Opened mutex %s", name);
  } else {
    log.LogLine(L"Error opening mutex %s", name);
  }
}
