// The agent's registration changed while the process runs: re-registered to
// another DLL, its ProgID pointed at another class, unregistered, registered
// again. Each change shows at the next command, and that command's reply and
// log lines are those of a process started after the change. The second DLL
// is a copy of the agent in a folder of its own, beside a directory file of
// its own, so its answers differ from the first's.
//
// Registering and unregistering would pull the agent from under every other
// test: this one runs in a Wine prefix of its own (the side-by-side tests',
// under their lock) and leaves nothing registered there.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/gw_commands.h"
#include "console/gw_console.h"
#include "console/process_start_win.h"
#include "platform/unique_owner_win.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"

namespace gwconsole {
namespace {

using e2e::kTimeoutMs;
using e2e::NoWindowCause;
using e2e::UniqueServerName;

const wchar_t kFindClientsProgId[] = L"TolvGatewayAgent.FindClientsQuery.1";
const wchar_t kGetIPRangesProgId[] = L"TolvGatewayAgent.GetIPRanges.1";

// What the second DLL answers from.
const char kSecondDirectory[] =
    "department|Sales\n"
    "pc|OTHER-01|Sales\n"
    "range|10.9.9.1|10.9.9.2|Elsewhere|1\n";

DWORD Regsvr32(const std::wstring& dll, bool unregister) {
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return GetLastError();
  const std::wstring exe = std::wstring(system) + L"\\regsvr32.exe";
  const std::wstring line = L"\"" + exe + L"\" /s " + (unregister ? L"/u " : L"") + L"\"" + dll + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!StartProcess(exe, line, false, startup, info)) return GetLastError();
  const UniqueHandle process(info.hProcess), thread(info.hThread);
  if (WaitForSingleObject(process.Get(), kTimeoutMs) != WAIT_OBJECT_0) return WAIT_TIMEOUT;
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);
  return code;
}

bool WriteWholeFile(const std::wstring& path, const char* text) {
  const UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const DWORD size = static_cast<DWORD>(std::char_traits<char>::length(text));
  DWORD written = 0;
  return WriteFile(file.Get(), text, size, &written, nullptr) && written == size;
}

// The class a ProgID names in HKCR, as text; empty when it names none.
std::wstring ClassOf(const wchar_t* progId) {
  wchar_t text[64] = {};
  DWORD bytes = sizeof(text) - sizeof(wchar_t);
  const std::wstring key = std::wstring(progId) + L"\\CLSID";
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS) {
    return {};
  }
  return text;
}

LSTATUS PointProgIdAt(const wchar_t* progId, const std::wstring& clsid) {
  const std::wstring key = std::wstring(progId) + L"\\CLSID";
  return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, clsid.c_str(),
                         static_cast<DWORD>((clsid.size() + 1) * sizeof(wchar_t)));
}

// What one command showed: the reply (or none), and the process's log lines
// from its "Got command" line on, without their numbers.
struct Outcome {
  bool m_bReplied = false;
  std::uint32_t m_nCode = 0;
  std::vector<std::uint8_t> m_vPayload;
  std::vector<std::wstring> m_vLines;

  bool operator==(const Outcome& other) const {
    return m_bReplied == other.m_bReplied && m_nCode == other.m_nCode && m_vPayload == other.m_vPayload &&
           m_vLines == other.m_vLines;
  }
};

std::string Describe(const Outcome& outcome) {
  std::string text = outcome.m_bReplied ? "reply " + std::to_string(outcome.m_nCode) + " of " +
                                              std::to_string(outcome.m_vPayload.size()) + " bytes"
                                        : std::string("no reply");
  for (const auto& line : outcome.m_vLines) text += "\n    " + Printable(line.c_str());
  return text;
}

std::vector<std::uint8_t> BrowsePCsOfSales() {
  BrowseRequest request;
  request.m_sText1 = L"pcs";
  request.m_sText2 = L"Sales";
  request.m_nReplyCode = 41;
  request.m_nFlags = 0x800;
  return BuildBrowseRequest(request);
}

std::vector<std::uint8_t> AllRanges() {
  IPRangesRequest request;
  request.m_sText1 = L"ranges";
  request.m_nReplyCode = 52;
  return BuildIPRangesRequest(request);
}

// A process of our own, started with no directory file named for its agent,
// so that each agent DLL answers from the file beside it.
class Served {
 public:
  explicit Served(const char* tag) : m_console(UniqueServerName(tag)) {}
  ~Served() {
    if (m_console.ReleaseCloseMutex()) m_console.WaitForExit(kTimeoutMs);
  }
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;

  void Start() {
    ASSERT_TRUE(SetEnvironmentVariableW(L"TOLV_AGENT_DIRECTORY_FILE", nullptr));
    ASSERT_EQ(m_console.CreateCloseMutex(), 0u);
    ASSERT_TRUE(m_console.Start(WindowsPathFromBuildPath(TOLV_GWCOMMS_EXE)));
    ASSERT_NE(m_console.WaitForWindow(kTimeoutMs), nullptr) << NoWindowCause(m_console);
    ASSERT_TRUE(m_console.WaitForLogLine(L"2: Opened mutex " + m_console.CloseMutexName(), kTimeoutMs));
  }

  Outcome Run(std::uint32_t number, const std::vector<std::uint8_t>& payload) {
    Outcome outcome;
    const std::size_t before = m_console.Replies().size();
    EXPECT_EQ(m_console.SendCommand(number, payload), 1);
    if (m_console.WaitForReplies(before + 1, kTimeoutMs)) {
      const ConsoleReply& reply = m_console.Replies()[before];
      outcome.m_bReplied = true;
      outcome.m_nCode = reply.m_nCode;
      outcome.m_vPayload = reply.m_vPayload;
    }
    const auto lines = m_console.ReadLog().value_or(std::vector<std::wstring>{});
    std::size_t from = lines.size();
    while (from > 0 && lines[from - 1].find(L": Got command for server") == std::wstring::npos) --from;
    if (from > 0) --from;
    for (std::size_t i = from; i < lines.size(); ++i) {
      const auto colon = lines[i].find(L": ");
      outcome.m_vLines.push_back(colon == std::wstring::npos ? lines[i] : lines[i].substr(colon + 2));
    }
    return outcome;
  }

 private:
  GatewayConsole m_console;
};

class RegistrationChange : public ::testing::Test {
 protected:
  void SetUp() override {
    m_sFirstDll = WindowsPathFromBuildPath(TOLV_AGENT_DLL);
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    m_sSecondFolder = std::wstring(temp) + L"tolv-second-agent-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(m_sSecondFolder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    m_sSecondDll = m_sSecondFolder + L"\\TolvGatewayAgentSecond.dll";
    ASSERT_TRUE(CopyFileW(m_sFirstDll.c_str(), m_sSecondDll.c_str(), FALSE)) << GetLastError();
    ASSERT_TRUE(WriteWholeFile(m_sSecondFolder + L"\\sample-directory.txt", kSecondDirectory));
    ASSERT_EQ(Regsvr32(m_sFirstDll, false), 0u) << "regsvr32 of the agent";
  }
  void TearDown() override {
    Regsvr32(m_sSecondDll, true);
    Regsvr32(m_sFirstDll, true);
    DeleteFileW(m_sSecondDll.c_str());
    DeleteFileW((m_sSecondFolder + L"\\sample-directory.txt").c_str());
    RemoveDirectoryW(m_sSecondFolder.c_str());
  }

  // The running process's outcome of the command, held against a process
  // started now; the outcome.
  Outcome SeenAtTheNextCommand(Served& running, std::uint32_t number, const std::vector<std::uint8_t>& payload) {
    const Outcome seen = running.Run(number, payload);
    Served fresh("regfresh");
    fresh.Start();
    const Outcome expected = fresh.Run(number, payload);
    EXPECT_TRUE(seen == expected) << "the running process:\n  " << Describe(seen)
                                  << "\na process started after the change:\n  " << Describe(expected);
    return seen;
  }

  std::wstring m_sFirstDll;
  std::wstring m_sSecondFolder;
  std::wstring m_sSecondDll;
};

TEST_F(RegistrationChange, EachChangeShowsAtTheNextCommand) {
  Served running("regrunning");
  ASSERT_NO_FATAL_FAILURE(running.Start());
  const Outcome firstPCs = SeenAtTheNextCommand(running, kBrowsePCs, BrowsePCsOfSales());
  ASSERT_EQ(firstPCs.m_nCode, 41u) << Describe(firstPCs);
  const Outcome firstRanges = SeenAtTheNextCommand(running, kGetIPRanges, AllRanges());
  ASSERT_EQ(firstRanges.m_nCode, 52u) << Describe(firstRanges);
  // Kept now, if anything is: the same answers again.
  EXPECT_TRUE(running.Run(kBrowsePCs, BrowsePCsOfSales()) == firstPCs);

  {
    SCOPED_TRACE("re-registered to the second DLL");
    ASSERT_EQ(Regsvr32(m_sSecondDll, false), 0u);
    const Outcome pcs = SeenAtTheNextCommand(running, kBrowsePCs, BrowsePCsOfSales());
    EXPECT_EQ(pcs.m_nCode, 41u);
    EXPECT_NE(pcs.m_vPayload, firstPCs.m_vPayload) << "the first DLL still answers";
    const Outcome ranges = SeenAtTheNextCommand(running, kGetIPRanges, AllRanges());
    EXPECT_NE(ranges.m_vPayload, firstRanges.m_vPayload) << "the first DLL still answers";
  }
  {
    SCOPED_TRACE("the browse ProgID pointed at the IP ranges class");
    const std::wstring rangesClass = ClassOf(kGetIPRangesProgId);
    ASSERT_FALSE(rangesClass.empty());
    ASSERT_EQ(PointProgIdAt(kFindClientsProgId, rangesClass), ERROR_SUCCESS);
    const Outcome pcs = SeenAtTheNextCommand(running, kBrowsePCs, BrowsePCsOfSales());
    EXPECT_EQ(pcs.m_nCode, kFailureCode) << Describe(pcs);
  }
  {
    SCOPED_TRACE("unregistered");
    ASSERT_EQ(Regsvr32(m_sSecondDll, true), 0u);
    const Outcome pcs = SeenAtTheNextCommand(running, kBrowsePCs, BrowsePCsOfSales());
    EXPECT_EQ(pcs.m_nCode, kFailureCode);
    ASSERT_FALSE(pcs.m_vLines.empty());
    EXPECT_EQ(pcs.m_vLines.back(),
              std::wstring(L"Error creating query object ") + kFindClientsProgId + L" (800401f3)");
    SeenAtTheNextCommand(running, kGetIPRanges, AllRanges());
  }
  {
    SCOPED_TRACE("registered again, the first DLL");
    ASSERT_EQ(Regsvr32(m_sFirstDll, false), 0u);
    EXPECT_TRUE(SeenAtTheNextCommand(running, kBrowsePCs, BrowsePCsOfSales()) == firstPCs);
    EXPECT_TRUE(SeenAtTheNextCommand(running, kGetIPRanges, AllRanges()) == firstRanges);
  }
}

}  // namespace
}  // namespace gwconsole
