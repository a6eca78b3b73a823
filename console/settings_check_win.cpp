// Gathering for check-settings: both values read from HKEY_CURRENT_USER as
// they are stored, whatever their type, and the data file looked for.
#include <cwchar>

#include "agent/directory_file_win.h"
#include "console/agent_check.h"
#include "console/settings_check.h"
#include "console/system_message_win.h"
#include "gateway/query_interfaces.h"
#include "platform/unique_owner_win.h"
#include "platform/win32.h"

namespace gwconsole {

namespace {

// The key below HKEY_CURRENT_USER that a report name ("HKCU\...") stands for.
const wchar_t* SubKeyOf(const wchar_t* reportName) { return reportName + 5; }

std::optional<StoredValue> ReadStored(const wchar_t* reportKey, const wchar_t* name) {
  UniqueHkey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, SubKeyOf(reportKey), 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The value may change between the two reads: ask again while it grows.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
    StoredValue value;
    value.m_vData.resize(bytes);
    const LSTATUS status = RegQueryValueExW(key.Get(), name, nullptr, &type, value.m_vData.data(), &bytes);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return std::nullopt;
    value.m_vData.resize(bytes);
    value.m_nType = type;
    return value;
  }
  return std::nullopt;
}

std::wstring Expanded(const std::wstring& text) {
  const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (needed == 0) return {};
  std::wstring out(needed, L'\0');
  const DWORD written = ExpandEnvironmentStringsW(text.c_str(), out.data(), needed);
  if (written == 0 || written > needed) return {};
  out.resize(written - 1);
  return out;
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring OwnFolder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length < path.size() ? length : 0);
  return FolderOf(path);
}

// The file the agent would read, in the agent's order: the environment's,
// DirectoryFile's, or the one beside the DLL that this build's process
// would load (registered in the registry view of gwconsole's own bitness).
DataFileFacts FindDataFile(const std::wstring& settingPath) {
  DataFileFacts file;
  file.m_sPath = tolv_agent::EnvironmentPath();
  if (!file.m_sPath.empty()) {
    file.m_eOrigin = DataFileOrigin::kEnvironment;
    return file;
  }
  if (!settingPath.empty()) {
    file.m_eOrigin = DataFileOrigin::kSetting;
    file.m_sPath = settingPath;
    return file;
  }
  const std::vector<ProgIdRegistration> agent = GatherAgentRegistrations({kFindClientsQueryProgId});
#if defined(_WIN64)
  const ViewRegistration& view = agent.front().m_view64;
#else
  const ViewRegistration& view = agent.front().m_view32;
#endif
  if (view.m_sPath && !view.m_sPath->empty()) {
    file.m_eOrigin = DataFileOrigin::kBesideAgent;
    file.m_sAgentPath = *view.m_sPath;
    file.m_sPath = FolderOf(*view.m_sPath) + L"sample-directory.txt";
  } else {
    file.m_eOrigin = DataFileOrigin::kBesideConsole;
    file.m_sPath = OwnFolder() + L"sample-directory.txt";
  }
  return file;
}

}  // namespace

SettingsFacts GatherSettings() {
  SettingsFacts facts;
  facts.m_oShow = ReadStored(kShowSettingKey, kShowSettingValue);
  facts.m_oDirectoryFile = ReadStored(kAgentSettingKey, kDirectoryFileValue);
  const DirectoryVerdict directory = JudgeDirectoryFile(facts.m_oDirectoryFile);
  if (directory.m_oPath) {
    facts.m_sDirectoryPath = facts.m_oDirectoryFile->m_nType == kRegExpandSz ? Expanded(*directory.m_oPath)
                                                                             : *directory.m_oPath;
  }
  facts.m_dataFile = FindDataFile(facts.m_sDirectoryPath);
  std::string bytes;
  const HRESULT read = tolv_agent::ReadDirectoryFile(facts.m_dataFile.m_sPath, bytes);
  facts.m_dataFile.m_nReadResult = static_cast<std::uint32_t>(read);
  if (FAILED(read)) {
    facts.m_dataFile.m_sReadText = SystemText(static_cast<DWORD>(read));
  } else {
    ParseDataFile(bytes, facts.m_dataFile);
  }
  return facts;
}

}  // namespace gwconsole
