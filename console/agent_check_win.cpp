// Gathering for check-agent: both registry views read explicitly, whatever
// this tool's own bitness, and the files they name looked at as the process
// of that view's bitness would see them.
#include <cwchar>

#include "console/agent_check.h"
#include "platform/unique_owner_win.h"
#include "platform/win32.h"

namespace gwconsole {

namespace {

// A 32-bit program on a 64-bit Windows sees System32 redirected; the path in
// the 64-bit view is meant as the 64-bit process sees it. Elsewhere the call
// fails and there is nothing to undo.
class NoFileSystemRedirection {
 public:
  NoFileSystemRedirection() { m_bOff = Wow64DisableWow64FsRedirection(&m_pOld) != FALSE; }
  ~NoFileSystemRedirection() {
    if (m_bOff) Wow64RevertWow64FsRedirection(m_pOld);
  }
  NoFileSystemRedirection(const NoFileSystemRedirection&) = delete;
  NoFileSystemRedirection& operator=(const NoFileSystemRedirection&) = delete;

 private:
  PVOID m_pOld = nullptr;
  bool m_bOff = false;
};

// A string value (REG_SZ, or REG_EXPAND_SZ expanded); nullopt when the key or
// value is missing or of another type.
std::optional<std::wstring> ReadString(const std::wstring& subKey, const wchar_t* name, REGSAM view) {
  UniqueHkey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE | view, key.Put()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return std::nullopt;
  }
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(wcsnlen(value.c_str(), value.size()));  // the stored size may or may not count a terminator
  if (type != REG_EXPAND_SZ) return value;
  const DWORD needed = ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
  if (needed == 0) return value;
  std::wstring expanded(needed, L'\0');
  const DWORD written = ExpandEnvironmentStringsW(value.c_str(), expanded.data(), needed);
  if (written == 0 || written > needed) return value;
  expanded.resize(written - 1);
  return expanded;
}

// The machine field of a PE file's header; nullopt when it has none.
std::optional<std::uint16_t> PeMachine(HANDLE file) {
  const auto readAt = [file](LONG offset, void* buffer, DWORD size) {
    DWORD got = 0;
    return SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           ReadFile(file, buffer, size, &got, nullptr) && got == size;
  };
  unsigned char dos[64] = {};
  if (!readAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
  const std::uint32_t peOffset = dos[0x3C] | dos[0x3D] << 8 | dos[0x3E] << 16 | static_cast<std::uint32_t>(dos[0x3F]) << 24;
  if (peOffset > 0x10000000u) return std::nullopt;
  unsigned char pe[6] = {};
  if (!readAt(static_cast<LONG>(peOffset), pe, sizeof pe) || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(pe[4] | pe[5] << 8);
}

ViewRegistration ReadView(const std::wstring& clsid, REGSAM view) {
  ViewRegistration result;
  const std::wstring key = L"CLSID\\" + clsid + L"\\InprocServer32";
  result.m_sPath = ReadString(key, nullptr, view);
  result.m_sThreadingModel = ReadString(key, L"ThreadingModel", view).value_or(std::wstring());
  if (!result.m_sPath || result.m_sPath->empty()) return result;

  const NoFileSystemRedirection asTheProcessSeesIt;
  const DWORD attributes = GetFileAttributesW(result.m_sPath->c_str());
  result.m_bFileExists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (!result.m_bFileExists) return result;
  const UniqueFileHandle file(CreateFileW(result.m_sPath->c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file) result.m_oMachine = PeMachine(file.Get());
  return result;
}

}  // namespace

std::vector<ProgIdRegistration> GatherAgentRegistrations(const std::vector<std::wstring>& progIds) {
  std::vector<ProgIdRegistration> registrations;
  for (const std::wstring& progId : progIds) {
    ProgIdRegistration r;
    r.m_sProgId = progId;
    // ProgID keys are shared by both views; the 64-bit one is read.
    r.m_oClsid = ReadString(progId + L"\\CLSID", nullptr, KEY_WOW64_64KEY);
    if (r.m_oClsid) {
      r.m_view64 = ReadView(*r.m_oClsid, KEY_WOW64_64KEY);
      r.m_view32 = ReadView(*r.m_oClsid, KEY_WOW64_32KEY);
    }
    registrations.push_back(std::move(r));
  }
  return registrations;
}

}  // namespace gwconsole
