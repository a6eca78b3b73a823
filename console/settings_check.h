// gwconsole check-settings: the two per-user values an operator sets by
// hand, ShowGWComms (the process's window) and DirectoryFile (the sample
// agent's data file), as they are stored and as the programs will read them.
//
// The process reads ShowGWComms without looking at its type: the bytes are
// taken as UTF-16 text and read as a number (channel/show_setting.h). So the
// usual type of a Windows flag, a REG_DWORD 1, reads as text "\x01" and the
// window stays hidden; the report says so and names REG_SZ. The agent takes
// DirectoryFile only as REG_SZ or REG_EXPAND_SZ (expanded) and not empty;
// anything else leaves it with sample-directory.txt beside its DLL. The data
// file the agent would read is then read and judged (console/data_file_check.h).
//
// Gathering (settings_check_win.cpp) reads the registry and the file system;
// judging and printing (settings_check.cpp) work on the gathered facts alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/data_file_check.h"

namespace gwconsole {

// The registry's value types by their documented numbers.
enum RegistryType : std::uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegLink = 6,
  kRegMultiSz = 7,
  kRegQword = 11,
};
std::string RegistryTypeName(std::uint32_t type);

// One stored value: its type and bytes as RegQueryValueExW gives them.
struct StoredValue {
  std::uint32_t m_nType = kRegNone;
  std::vector<std::uint8_t> m_vData;
};

struct SettingsFacts {
  std::optional<StoredValue> m_oShow;           // nullopt: no key or no value
  std::optional<StoredValue> m_oDirectoryFile;  // nullopt: no key or no value
  // DirectoryFile as the agent would use it (REG_EXPAND_SZ expanded);
  // filled only when the agent takes the value.
  std::wstring m_sDirectoryPath;
  // The file the agent would read, read and parsed as it reads it.
  DataFileFacts m_dataFile;
};

// What the process makes of ShowGWComms.
struct ShowVerdict {
  bool m_bShown = false;
  std::string m_sReason;  // why, in the operator's words
  bool m_bWrongType = false;  // stored as another type than REG_SZ
};
ShowVerdict JudgeShowSetting(const std::optional<StoredValue>& value);

// What the agent makes of DirectoryFile: the path it reads it as, or
// nullopt when it falls back to sample-directory.txt beside its DLL.
struct DirectoryVerdict {
  std::optional<std::wstring> m_oPath;  // unexpanded, as stored
  std::string m_sReason;
};
DirectoryVerdict JudgeDirectoryFile(const std::optional<StoredValue>& value);

// A value's bytes shown for the operator: the text as stored for the string
// types (a control character as <U+0009>), a number for REG_DWORD and
// REG_QWORD, hex bytes otherwise.
std::string DescribeStoredValue(const StoredValue& value);

// The report: readable lines, or one JSON object per value.
std::vector<std::string> DescribeSettings(const SettingsFacts& facts, bool json);

// 0, or 12 (kExitAgentQueriesFail) when the agent's queries would fail on
// its data file.
int SettingsCheckExitCode(const SettingsFacts& facts);

// The keys, as the report names them.
extern const wchar_t kShowSettingKey[];
extern const wchar_t kShowSettingValue[];
extern const wchar_t kAgentSettingKey[];
extern const wchar_t kDirectoryFileValue[];

// Reads both values from HKEY_CURRENT_USER, and reads and parses the data
// file the agent would read (Windows).
SettingsFacts GatherSettings();

}  // namespace gwconsole
