// Where the sample agent reads its directory from: the client process's
// environment variable TOLV_AGENT_DIRECTORY_FILE, else the per-user setting
// HKCU\SOFTWARE\Tolv\GatewayAgent, value "DirectoryFile" (a path), else
// sample-directory.txt beside the DLL. The parsed directory is kept and the
// file read again only when its path, size or last-write time changed, so a
// change of the file or the setting shows at the next query.
#pragma once

#include <memory>

#include "agent/directory_data.h"
#include "platform/win32.h"

namespace tolv_agent {

// S_OK with the parsed directory (shared with other queries; never changed);
// a Win32 error as HRESULT when the file cannot be read,
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA) when it does not parse.
HRESULT LoadDirectory(std::shared_ptr<const Directory>& out);

}  // namespace tolv_agent
