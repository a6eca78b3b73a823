// What the cross-bitness tests share: the programs of this build tree and of
// the other bitness's tree, the command sequence every process is given, and
// the checks of its replies.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/gw_commands.h"
#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"

namespace gwconsole::bitness {

// One build's programs, as Windows paths.
struct BuildPrograms {
  const char* m_sName;  // "x64" or "x86"
  std::wstring m_sProcess;
  std::wstring m_sConsole;
  std::wstring m_sAgent;
};

inline const BuildPrograms& OwnBuild() {
  static const BuildPrograms build{TOLV_OWN_BITNESS, WindowsPathFromBuildPath(TOLV_GWCOMMS_EXE),
                                   WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE),
                                   WindowsPathFromBuildPath(TOLV_AGENT_DLL)};
  return build;
}

inline const BuildPrograms& OtherBuild() {
  static const BuildPrograms build{TOLV_OTHER_BITNESS, WindowsPathFromBuildPath(TOLV_OTHER_GWCOMMS_EXE),
                                   WindowsPathFromBuildPath(TOLV_OTHER_GWCONSOLE_EXE),
                                   WindowsPathFromBuildPath(TOLV_OTHER_AGENT_DLL)};
  return build;
}

// The other tree's programs must be there: these tests fail without them.
inline void RequireOtherBuild() {
  const BuildPrograms& other = OtherBuild();
  for (const std::wstring* path : {&other.m_sProcess, &other.m_sConsole, &other.m_sAgent}) {
    ASSERT_NE(GetFileAttributesW(path->c_str()), INVALID_FILE_ATTRIBUTES)
        << "the " << other.m_sName << " build's " << Printable(*path)
        << " is missing: build the other Windows preset first (its tree is "
        << TOLV_OTHER_BITNESS_BUILD_DIR << ", CMake cache variable TOLV_OTHER_BITNESS_BUILD_DIR)";
  }
}

// A console of this test's bitness serving one process of either build, with
// reply tracing on and the checkout's sample data for the agent.
class ServedProcess {
 public:
  ServedProcess(const std::wstring& exe, const char* tag) : m_console(e2e::UniqueServerName(tag)) {
    m_bStarted = Start(exe);
  }
  ~ServedProcess() {
    if (m_console.ReleaseCloseMutex()) m_console.WaitForExit(e2e::kTimeoutMs);
  }
  ServedProcess(const ServedProcess&) = delete;
  ServedProcess& operator=(const ServedProcess&) = delete;

  bool Started() const { return m_bStarted; }
  // One line on what went wrong when Started() is false.
  const std::string& WhyNotStarted() const { return m_sNotStarted; }
  GatewayConsole& Console() { return m_console; }

  // The log's messages without their "<n>: " numbers.
  std::vector<std::wstring> LogMessages() {
    std::vector<std::wstring> messages;
    const auto lines = m_console.ReadLog();
    if (!lines) return messages;
    for (const auto& line : *lines) {
      const auto colon = line.find(L": ");
      messages.push_back(colon == std::wstring::npos ? line : line.substr(colon + 2));
    }
    return messages;
  }

 private:
  bool Start(const std::wstring& exe) {
    const std::wstring data = WindowsPathFromBuildPath(TOLV_SAMPLE_DIRECTORY);
    if (!SetEnvironmentVariableW(L"TOLV_AGENT_DIRECTORY_FILE", data.c_str())) return false;
    if (m_console.CreateCloseMutex() != 0 || !m_console.Start(exe)) {
      m_sNotStarted = "the mutex or the process could not be made: error " + std::to_string(GetLastError());
      return false;
    }
    if (m_console.WaitForWindow(e2e::kTimeoutMs) == nullptr) {
      m_sNotStarted = e2e::NoWindowCause(m_console);
      return false;
    }
    m_console.SetReplyTracing(true);
    return m_console.WaitForLogLine(L"2: Opened mutex " + m_console.CloseMutexName(), e2e::kTimeoutMs);
  }

  GatewayConsole m_console;
  bool m_bStarted = false;
  std::string m_sNotStarted;
};

// The commands every process is given, in order: each gateway command's
// success and failure, an unknown command, an empty one (dropped, no reply)
// and a last unknown one, whose reply shows that the empty one sent none.
struct SentCommand {
  std::uint32_t m_nNumber;
  std::vector<std::uint8_t> m_vPayload;
};

inline BrowseRequest Browse(const wchar_t* text1, const wchar_t* text2, const wchar_t* text4, std::uint32_t flags,
                            const wchar_t* partial, std::uint32_t code) {
  BrowseRequest request;
  request.m_sText1 = text1;
  request.m_sText2 = text2;
  request.m_sText4 = text4;
  request.m_nValue = 0x1122334455667788ull + code;
  request.m_nReplyCode = code;
  request.m_nObjData = 0xAB00u + code;
  request.m_nFlags = flags;
  request.m_sPartialName = partial;
  return request;
}

inline IPRangesRequest Ranges(const wchar_t* text4, std::uint32_t code) {
  IPRangesRequest request;
  request.m_sText1 = L"ranges";
  request.m_sText4 = text4;
  request.m_nValue = 0x0102030405060708ull;
  request.m_nReplyCode = code;
  request.m_nEcho = 0xE0E0u + code;
  request.m_nFlags = 0x12345678;
  request.m_sText5 = L"end";
  return request;
}

inline RecipientsRequest Recipients(const wchar_t* text4) {
  RecipientsRequest request;
  request.m_sText1 = L"recipients";
  request.m_sText4 = text4;
  request.m_nNumber = 99;
  request.m_sText5 = L"Sales";
  return request;
}

inline std::vector<SentCommand> EveryCommand() {
  return {
      {kBrowseDepartments, BuildBrowseRequest(Browse(L"departments", L"", L"", 0, L"sal", 40))},
      {kBrowsePCs, BuildBrowseRequest(Browse(L"pcs", L"Sales", L"", 0x800, L"", 41))},
      {kBrowseDepartments, BuildBrowseRequest(Browse(L"departments", L"", L"fail:execute", 0, L"", 42))},
      {kGetIPRanges, BuildIPRangesRequest(Ranges(L"fail:range:1", 52))},
      {kGetIPRanges, BuildIPRangesRequest(Ranges(L"fail:execute", 53))},
      {kMessageRecipients, BuildRecipientsRequest(Recipients(L""))},
      {kMessageRecipients, BuildRecipientsRequest(Recipients(L"fail:execute"))},
      {e2e::kUnknownCommand, {0x01, 0x02, 0x03}},
      {4, {}},
      {7, {0x00}},
  };
}

// The commands whose replies come, in order: the successful recipients
// command and the empty one send none.
inline constexpr std::int32_t kAnsweredCommands[] = {0, 1, 0, 2, 2, 5, 3, 7};

// Sends `commands` and waits for `expected` replies; the replies, or fewer
// with a failure said.
inline std::vector<ConsoleReply> SendAll(ServedProcess& process, const std::vector<SentCommand>& commands,
                                         std::size_t expected) {
  for (const auto& c : commands) process.Console().SendCommand(c.m_nNumber, c.m_vPayload);
  if (!process.Console().WaitForReplies(expected, e2e::kTimeoutMs)) {
    std::string log;
    for (const auto& m : process.LogMessages()) log += "\n  " + Printable(m);
    ADD_FAILURE() << "only " << process.Console().Replies().size() << " of " << expected << " replies; log:" << log;
  }
  // A reply beyond the expected ones would come while we pump.
  process.Console().PumpFor(100);
  return process.Console().Replies();
}

// The answers of a process whose agent works, each reply checked against the
// request it answers.
inline void ExpectEveryCommandAnswered(GatewayConsole& console, const std::vector<ConsoleReply>& replies) {
  ASSERT_EQ(replies.size(), std::size(kAnsweredCommands));
  for (std::size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE("reply " + std::to_string(i + 1));
    EXPECT_EQ(replies[i].m_oAnswers, std::optional<std::int32_t>(kAnsweredCommands[i]));
    EXPECT_EQ(replies[i].m_hFrom, console.ProcessWindow());
  }
  const auto browse = [&](std::size_t i, const wchar_t* text1, std::uint32_t code, const wchar_t* result) {
    SCOPED_TRACE("browse reply " + std::to_string(i + 1));
    EXPECT_EQ(replies[i].m_nCode, result ? code : kFailureCode);
    const auto decoded = DecodeBrowseReply(replies[i].m_vPayload);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->m_bHasResult, result != nullptr);
    EXPECT_EQ(decoded->m_sText1, text1);
    EXPECT_EQ(decoded->m_nValue, 0x1122334455667788ull + code);
    EXPECT_EQ(decoded->m_nObjData, 0xAB00u + code);
    if (result) {
      EXPECT_EQ(decoded->m_sResult, result);
    }
  };
  browse(0, L"departments", 40, L"Sales\nWholesale\n");
  browse(1, L"pcs", 41, L"SALES-01\nSALES-02\n");
  browse(2, L"departments", 42, nullptr);

  EXPECT_EQ(replies[3].m_nCode, 52u);
  const auto ranges = DecodeIPRangesReply(replies[3].m_vPayload);
  ASSERT_TRUE(ranges.has_value());
  EXPECT_EQ(ranges->m_nEcho, 0xE0E0u + 52);
  EXPECT_EQ(ranges->m_sText5, L"end");
  EXPECT_EQ(ranges->m_sRangeList,
            L"10.0.0.1|10.0.0.9|Lab|3\n172.16.0.1|172.16.0.254|Warehouse|12\n10.20.0.1|10.20.0.99|?????|-4\n");
  for (std::size_t bare : {4u, 5u, 6u, 7u}) {
    SCOPED_TRACE("bare failure reply " + std::to_string(bare + 1));
    e2e::ExpectFailureReply(console, replies[bare]);
  }
}

// The answers of a process that cannot create any query object: the browse
// failure reply with the request's first three fields, the bare failure
// reply for the IP ranges and the recipients, and the unknown commands as
// ever. Every gateway command logs its creation error with `hresult`.
inline void ExpectEveryGatewayCommandFailed(ServedProcess& process, const std::vector<ConsoleReply>& replies,
                                            const std::wstring& hresult) {
  // Both recipients commands now answer: the first one fails too.
  const std::int32_t answered[] = {0, 1, 0, 2, 2, 5, 5, 3, 7};
  ASSERT_EQ(replies.size(), std::size(answered));
  GatewayConsole& console = process.Console();
  for (std::size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE("reply " + std::to_string(i + 1));
    EXPECT_EQ(replies[i].m_oAnswers, std::optional<std::int32_t>(answered[i]));
    EXPECT_EQ(replies[i].m_nCode, kFailureCode);
    if (i < 3) {
      const std::uint32_t code = 40 + static_cast<std::uint32_t>(i);
      const auto decoded = DecodeBrowseReply(replies[i].m_vPayload);
      ASSERT_TRUE(decoded.has_value());
      EXPECT_FALSE(decoded->m_bHasResult);
      EXPECT_EQ(decoded->m_sText1, i == 1 ? L"pcs" : L"departments");
      EXPECT_EQ(decoded->m_nValue, 0x1122334455667788ull + code);
      EXPECT_EQ(decoded->m_nObjData, 0xAB00u + code);
    } else {
      e2e::ExpectFailureReply(console, replies[i]);
    }
  }
  std::vector<std::wstring> creationErrors;
  for (const auto& m : process.LogMessages()) {
    if (m.rfind(L"Error creating query object ", 0) == 0) creationErrors.push_back(m);
  }
  const std::wstring find = L"Error creating query object TolvGatewayAgent.FindClientsQuery.1 (" + hresult + L")";
  const std::wstring ranges = L"Error creating query object TolvGatewayAgent.GetIPRanges.1 (" + hresult + L")";
  const std::wstring recipients =
      L"Error creating query object TolvGatewayAgent.GetMessageRecipientList.1 (" + hresult + L")";
  EXPECT_EQ(creationErrors, (std::vector<std::wstring>{find, find, find, ranges, ranges, recipients, recipients}));
}

}  // namespace gwconsole::bitness
