// kernel32 subset for non-Windows hosts.
#pragma once
#include "platform/host/host_types.h"

// Ends the process at once with the given exit code: no atexit handlers, no
// static destructors, no stream flushing (as on Windows for a lone thread).
[[noreturn]] void ExitProcess(UINT uExitCode);

// Length of a terminated UTF-16 text in code units; 0 for null.
int lstrlenW(LPCWSTR text);

// The calling thread's last-error code, as kernel32 keeps it.
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
