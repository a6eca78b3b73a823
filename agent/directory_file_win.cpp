#include "agent/directory_file_win.h"

#include "agent/read_to_end.h"
#include "platform/unique_owner_win.h"

namespace tolv_agent {
namespace {

HRESULT LastError() {
  const DWORD e = GetLastError();
  return e == 0 ? E_FAIL : HRESULT_FROM_WIN32(e);
}

}  // namespace

// Set in a client's environment, it names the file for that process alone:
// tests use it to be independent of whichever copy of the DLL is registered.
std::wstring EnvironmentPath() {
  const DWORD n = GetEnvironmentVariableW(L"TOLV_AGENT_DIRECTORY_FILE", nullptr, 0);
  if (n <= 1) return {};
  std::wstring value(n, L'\0');
  const DWORD m = GetEnvironmentVariableW(L"TOLV_AGENT_DIRECTORY_FILE", value.data(), n);
  if (m == 0 || m >= n) return {};
  value.resize(m);
  return value;
}

HRESULT ReadDirectoryFile(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  const UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return LastError();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) return LastError();
  if (static_cast<std::uint64_t>(size.QuadPart) > kMaxDirectoryFileBytes) {
    return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
  }
  bytes.resize(static_cast<std::size_t>(size.QuadPart));
  const bool complete = ReadToEnd(bytes, [&file](char* at, std::uint32_t wanted, std::uint32_t& got) {
    DWORD read = 0;
    const bool ok = ReadFile(file.Get(), at, wanted, &read, nullptr) != FALSE;
    got = read;
    return ok;
  });
  if (!complete) return LastError();
  return S_OK;
}

}  // namespace tolv_agent
