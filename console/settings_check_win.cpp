// Gathering for check-settings: both values read from HKEY_CURRENT_USER as
// they are stored, whatever their type, and the data file looked for.
#include <cwchar>

#include "console/settings_check.h"
#include "platform/unique_owner_win.h"
#include "platform/win32.h"

namespace gwconsole {

namespace {

// The key below HKEY_CURRENT_USER that a report name ("HKCU\...") stands for.
const wchar_t* SubKeyOf(const wchar_t* reportName) { return reportName + 5; }

std::optional<StoredValue> ReadStored(const wchar_t* reportKey, const wchar_t* name) {
  UniqueHkey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, SubKeyOf(reportKey), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The value may change between the two reads: ask again while it grows.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
    StoredValue value;
    value.m_vData.resize(bytes);
    const LSTATUS status = RegQueryValueExW(key.get(), name, nullptr, &type, value.m_vData.data(), &bytes);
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

}  // namespace

SettingsFacts GatherSettings() {
  SettingsFacts facts;
  facts.m_show = ReadStored(kShowSettingKey, kShowSettingValue);
  facts.m_directoryFile = ReadStored(kAgentSettingKey, kDirectoryFileValue);
  const DirectoryVerdict directory = JudgeDirectoryFile(facts.m_directoryFile);
  if (directory.m_sPath) {
    facts.m_sDirectoryPath =
        facts.m_directoryFile->m_nType == kRegExpandSz ? Expanded(*directory.m_sPath) : *directory.m_sPath;
    const DWORD attributes = GetFileAttributesW(facts.m_sDirectoryPath.c_str());
    facts.m_bDirectoryFileExists =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  return facts;
}

}  // namespace gwconsole
