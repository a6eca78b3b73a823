// A Win32 error as an operator reads it: its number and the system's text.
#pragma once

#include <string>

#include "platform/win32.h"

namespace gwconsole {

// "error 2 (The system cannot find the file specified.)"; the number alone
// when the system has no text for it.
std::string DescribeSystemError(DWORD error);

}  // namespace gwconsole
