// gwconsole check-settings: the sample agent's data file, the one the agent
// would read, read by the agent's own reader (agent/directory_file_win.h)
// and parsed by its own parser (agent/directory_data.h), so that what is
// wrong with it (missing, unreadable, too large, malformed, and on which
// line) is what every query of the agent then fails with.
//
// Gathering (settings_check_win.cpp) finds and reads the file; the parse and
// the verdict here work on the bytes and facts alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gwconsole {

// Where the agent takes the file's name from, in the agent's order.
enum class DataFileOrigin {
  kEnvironment,    // TOLV_AGENT_DIRECTORY_FILE in this environment (a process started from here inherits it)
  kSetting,        // DirectoryFile
  kBesideAgent,    // sample-directory.txt beside the DLL registered for this build
  kBesideConsole,  // no agent registered for this build: the file beside gwconsole.exe
};

struct DataFileFacts {
  DataFileOrigin m_eOrigin = DataFileOrigin::kBesideAgent;
  std::wstring m_sPath;
  std::wstring m_sAgentPath;        // kBesideAgent: the registered DLL
  std::uint32_t m_nReadResult = 0;  // the agent's read: 0, or the HRESULT it failed with
  std::string m_sReadText;          // the system's text for a failed read
  // Filled by ParseDataFile when the read succeeded.
  bool m_bParsed = false;
  int m_nErrorLine = 0;  // the first bad line (1-based), when it did not parse
  std::string m_sParseError;
  std::size_t m_nDepartments = 0, m_nPcs = 0, m_nRanges = 0, m_nRecipients = 0;
};

// Parses the bytes the read gave as the agent does, into `facts`.
void ParseDataFile(std::string_view bytes, DataFileFacts& facts);

// The HRESULT of ERROR_INVALID_DATA, which every query returns for a file
// that does not parse.
inline constexpr std::uint32_t kDataFileInvalid = 0x8007000D;

struct DataFileVerdict {
  bool m_bQueriesWork = false;
  std::uint32_t m_nQueryResult = 0;  // what each query's Execute returns: 0, or its HRESULT
  std::string m_sProblem;            // "missing", "unreadable", "too large", "malformed"; empty when it reads
  std::string m_sText;               // what is wrong, or what it holds, in the operator's words
};
DataFileVerdict JudgeDataFile(const DataFileFacts& facts);

// Where the name came from, for the report ("named by DirectoryFile").
std::string DescribeDataFileOrigin(const DataFileFacts& facts);

}  // namespace gwconsole
