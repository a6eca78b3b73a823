// The sample agent's data file read as the agent reads it: whole, and only
// up to a size that a directory can have. The agent's queries read it
// through here (directory_source_win.cpp), and so does gwconsole
// check-settings, so that what the operator is told is what the agent finds.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace tolv_agent {

inline constexpr std::uint64_t kMaxDirectoryFileBytes = 16u * 1024u * 1024u;  // a directory, not a database

// The file named by the client process's environment variable
// TOLV_AGENT_DIRECTORY_FILE; empty when it is not set. It comes before the
// per-user setting and the file beside the DLL.
std::wstring EnvironmentPath();

// The file's bytes, or a Win32 error as HRESULT: the system's error when it
// cannot be opened or read (80070002 when it is missing),
// HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE) when it is over
// kMaxDirectoryFileBytes.
HRESULT ReadDirectoryFile(const std::wstring& path, std::string& bytes);

}  // namespace tolv_agent
