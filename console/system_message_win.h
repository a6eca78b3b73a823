// A Win32 error as an operator reads it: its number and the system's text.
#pragma once

#include <string>

#include "platform/win32.h"

namespace gwconsole {

// "error 2 (The system cannot find the file specified.)"; the number alone
// when the system has no text for it.
std::string DescribeSystemError(DWORD error);

// The system's text alone for an error or HRESULT ("Access denied."); empty
// when it has none.
std::string SystemText(DWORD code);

}  // namespace gwconsole
