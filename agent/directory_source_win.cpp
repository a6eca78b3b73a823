#include "agent/directory_source_win.h"

#include <cstdint>
#include <memory>
#include <string>

#include "agent/directory_cache.h"
#include "agent/directory_file_win.h"

#include "agent/agent_classes_win.h"
#include "platform/unique_owner_win.h"

namespace tolv_agent {
namespace {

std::wstring Expand(const std::wstring& text) {
  const DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring out(n, L'\0');
  const DWORD m = ExpandEnvironmentStringsW(text.c_str(), out.data(), n);
  if (m == 0 || m > n) return {};
  out.resize(m - 1);
  return out;
}

std::wstring SettingPath() {
  UniqueHkey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tolv\\GatewayAgent", 0, KEY_QUERY_VALUE, key.Put()) !=
      ERROR_SUCCESS) {
    return {};
  }
  std::wstring value;
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key.Get(), L"DirectoryFile", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(WCHAR)) {
    // One spare character: a stored value need not carry its terminator.
    value.assign(bytes / sizeof(WCHAR) + 1, L'\0');
    DWORD got = bytes;
    if (RegQueryValueExW(key.Get(), L"DirectoryFile", nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                         &got) == ERROR_SUCCESS) {
      value.resize(wcsnlen(value.c_str(), got / sizeof(WCHAR)));
      if (type == REG_EXPAND_SZ) value = Expand(value);
    } else {
      value.clear();
    }
  }
  return value;
}

// The file beside this DLL. The module's path stays while it is loaded, so
// it is asked for once, not with a 64 KiB buffer on every query.
std::wstring FindDefaultPath() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(ModuleHandle(), path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  const auto slash = path.find_last_of(L"\\/");
  path.resize(slash == std::wstring::npos ? 0 : slash + 1);
  return path + L"sample-directory.txt";
}

const std::wstring& DefaultPath() {
  static const std::wstring path = FindDefaultPath();
  return path;
}

HRESULT LastError() {
  const DWORD e = GetLastError();
  return e == 0 ? E_FAIL : HRESULT_FROM_WIN32(e);
}

// The parsed directory lives as long as the DLL: one per loaded module.
DirectoryCache& KeptDirectory() {
  static DirectoryCache cache;
  return cache;
}

}  // namespace

HRESULT LoadDirectory(std::shared_ptr<const Directory>& out) {
  out.reset();
  std::wstring path = EnvironmentPath();
  if (path.empty()) path = SettingPath();
  if (path.empty()) path = DefaultPath();
  if (path.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

  // The stamp is taken before the file is read: a change made while it is
  // read gives the next query another stamp, so it is read again.
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) return LastError();
  FileStamp stamp;
  stamp.m_sPath.assign(path.begin(), path.end());
  stamp.m_nSize = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp.m_nLastWrite = (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                       info.ftLastWriteTime.dwLowDateTime;
  if (stamp.m_nSize > kMaxDirectoryFileBytes) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);

  const CachedLoad loaded = KeptDirectory().Load(
      stamp, [&path](std::string& bytes) { return static_cast<std::int32_t>(ReadDirectoryFile(path, bytes)); });
  if (loaded.m_nError != 0) return static_cast<HRESULT>(loaded.m_nError);
  if (loaded.m_bBadData) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  out = loaded.m_pDirectory;
  return S_OK;
}

}  // namespace tolv_agent
