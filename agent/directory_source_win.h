// Where the sample agent reads its directory from: the client process's
// environment variable TOLV_AGENT_DIRECTORY_FILE, else the per-user setting
// HKCU\SOFTWARE\Tolv\GatewayAgent, value "DirectoryFile" (a path), else
// sample-directory.txt beside the DLL. Read afresh on every Execute, so a
// test can change the file or the setting between queries.
#pragma once

#include "agent/directory_data.h"
#include "platform/win32.h"

namespace tolv_agent {

// S_OK with the parsed directory; a Win32 error as HRESULT when the file
// cannot be read, HRESULT_FROM_WIN32(ERROR_INVALID_DATA) when it does not parse.
HRESULT LoadDirectory(Directory& out);

}  // namespace tolv_agent
