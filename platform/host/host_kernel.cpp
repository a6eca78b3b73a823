/*
 * Ends the process, measures UTF-16 text and stores a last-error code.
 */
#include "platform/host/host_kernel.h"

#include <unistd.h>

void ExitProcess(UINT uExitCode) {
  _exit(static_cast<int>(uExitCode));
}

int lstrlenW(LPCWSTR text) {
  if (text == nullptr) return 0;
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

namespace {
// Each thread starts at 0 and sees only its own writes.
thread_local DWORD t_lastError = 0;
}  // namespace

DWORD GetLastError() {
  return t_lastError;
}

void SetLastError(DWORD dwErrCode) {
  t_lastError = dwErrCode;
}
