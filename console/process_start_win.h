// Starting a program, with the one retry that Wine under heavy load needs.
#pragma once

#include <string>

#include "platform/win32.h"

namespace gwconsole {

// CreateProcessW of `exe` with `commandLine` and `startup`; true and `info`
// filled when it started. Under heavy load Wine has been seen to fail a
// creation with ERROR_INTERNAL_ERROR before the program ran at all: such a
// start is tried again a few times. Any other failure is the answer at once,
// with its error code left for GetLastError. `creationFlags` go to
// CreateProcessW as they are (CREATE_NEW_CONSOLE, for one).
bool StartProcess(const std::wstring& exe, const std::wstring& commandLine, bool inheritHandles,
                  STARTUPINFOW& startup, PROCESS_INFORMATION& info, DWORD creationFlags = 0);

}  // namespace gwconsole
