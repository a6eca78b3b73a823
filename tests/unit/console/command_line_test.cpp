// gwconsole's command line: each form with its options, and a usage error
// that names the argument at fault.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "console/command_line.h"

namespace gwconsole {
namespace {

std::vector<std::wstring> Words(const std::wstring& line) {
  std::vector<std::wstring> words;
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t end = line.find(L' ', start);
    if (end == std::wstring::npos) end = line.size();
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

TEST(CommandLine, EachFormTakesItsOwnOptions) {
  {
    const auto parsed = ParseCommandLine(Words(L"--json --exe C:\\x.exe --timeout 0x10 --no-mutex "
                                               L"--failure-replies-ok --interactive GW01"));
    ASSERT_TRUE(std::holds_alternative<ToolOptions>(parsed));
    const ToolOptions& o = std::get<ToolOptions>(parsed);
    EXPECT_EQ(o.m_eMode, ToolMode::kRunScript);
    EXPECT_EQ(o.m_sServer, L"GW01");
    EXPECT_EQ(o.m_sExePath, L"C:\\x.exe");
    EXPECT_EQ(o.m_nTimeoutMs, 16u);
    EXPECT_TRUE(o.m_bJson && !o.m_bMutex && o.m_bFailureRepliesOk && o.m_bInteractive);
  }
  {
    const auto parsed = ParseCommandLine(Words(L"check-agent --build x86"));
    ASSERT_TRUE(std::holds_alternative<ToolOptions>(parsed));
    EXPECT_EQ(std::get<ToolOptions>(parsed).m_eMode, ToolMode::kCheckAgent);
    EXPECT_EQ(std::get<ToolOptions>(parsed).m_eBuild, BuildChoice::kX86);
  }
  {
    const auto parsed = ParseCommandLine(Words(L"watch-log GW01 --out C:\\log.txt --timeout 5 --pid 0x2a"));
    ASSERT_TRUE(std::holds_alternative<ToolOptions>(parsed));
    const ToolOptions& o = std::get<ToolOptions>(parsed);
    EXPECT_EQ(o.m_eMode, ToolMode::kWatchLog);
    EXPECT_EQ(o.m_sServer, L"GW01");
    EXPECT_EQ(o.m_sOutPath, L"C:\\log.txt");
    EXPECT_EQ(o.m_nTimeoutMs, 5u);
    EXPECT_EQ(o.m_nPid, 42u);
  }
  const struct {
    const wchar_t* line;
    ToolMode mode;
  } modes[] = {
      {L"check-settings", ToolMode::kCheckSettings},
      {L"--json check-settings", ToolMode::kCheckSettings},
      {L"--version", ToolMode::kVersion},
      {L"GW01 --help", ToolMode::kHelp},
      {L"/?", ToolMode::kHelp},
      {L"check-agent", ToolMode::kCheckAgent},
  };
  for (const auto& m : modes) {
    const auto parsed = ParseCommandLine(Words(m.line));
    ASSERT_TRUE(std::holds_alternative<ToolOptions>(parsed));
    EXPECT_EQ(std::get<ToolOptions>(parsed).m_eMode, m.mode);
  }
  EXPECT_EQ(std::get<ToolOptions>(ParseCommandLine(Words(L"check-agent"))).m_eBuild, BuildChoice::kOwn);
}

// "--" ends the options: a server may be named "-GW" or "--help"; the
// options before it still count.
TEST(CommandLine, DoubleDashEndsTheOptions) {
  const struct {
    const wchar_t* line;
    ToolMode mode;
    const wchar_t* server;
  } cases[] = {
      {L"--json -- -GW01", ToolMode::kRunScript, L"-GW01"},
      {L"-- --help", ToolMode::kRunScript, L"--help"},
      {L"--timeout 5 watch-log -- -GW01", ToolMode::kWatchLog, L"-GW01"},
      {L"watch-log -- --", ToolMode::kWatchLog, L"--"},
      {L"-- GW01", ToolMode::kRunScript, L"GW01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    const auto parsed = ParseCommandLine(Words(c.line));
    ASSERT_TRUE(std::holds_alternative<ToolOptions>(parsed)) << std::get<UsageError>(parsed).m_sProblem;
    EXPECT_EQ(std::get<ToolOptions>(parsed).m_eMode, c.mode);
    EXPECT_EQ(std::get<ToolOptions>(parsed).m_sServer, c.server);
  }
  EXPECT_TRUE(std::get<ToolOptions>(ParseCommandLine(Words(L"--json -- -GW01"))).m_bJson);
  EXPECT_EQ(std::get<ToolOptions>(ParseCommandLine(Words(L"--timeout 5 watch-log -- -GW01"))).m_nTimeoutMs, 5u);
  // After it, an option is a word like any other.
  const auto late = ParseCommandLine(Words(L"-- GW01 --json"));
  ASSERT_TRUE(std::holds_alternative<UsageError>(late));
  EXPECT_NE(std::get<UsageError>(late).m_sProblem.find("unexpected argument: --json"), std::string::npos);
}

// The process cannot serve a name longer than 87 UTF-16 units: gwconsole says
// so before anything starts, for a script run and for watch-log alike.
TEST(CommandLine, AServerNameLongerThanTheProcessTakesIsAUsageError) {
  const std::wstring longest(87, L'a');
  for (const std::wstring& line : {longest, L"watch-log " + longest}) {
    const auto parsed = ParseCommandLine(Words(line));
    ASSERT_TRUE(std::holds_alternative<ToolOptions>(parsed)) << std::get<UsageError>(parsed).m_sProblem;
    EXPECT_EQ(std::get<ToolOptions>(parsed).m_sServer, longest);
  }
  for (const std::wstring& line : {longest + L"b", L"watch-log " + longest + L"b", L"-- " + longest + L"b"}) {
    const auto parsed = ParseCommandLine(Words(line));
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    EXPECT_EQ(std::get<UsageError>(parsed).m_sProblem.rfind(
                  "the server name is 88 characters long; the process takes at most 87", 0),
              0u)
        << std::get<UsageError>(parsed).m_sProblem;
  }
}

TEST(CommandLine, AUsageErrorNamesTheBadArgument) {
  const struct {
    const wchar_t* line;
    const char* problem;
  } cases[] = {
      {L"", "no server name given"},
      {L"--bogus GW01", "unknown option: --bogus"},
      {L"--timeout abc GW01", "--timeout wants milliseconds from 0 to 4294967295, not: abc"},
      {L"--timeout -1 GW01", "not: -1"},
      {L"--timeout 4294967296 GW01", "not: 4294967296"},
      {L"GW01 --timeout", "--timeout needs a number of milliseconds"},
      {L"--exe", "--exe needs the path"},
      {L"ONE TWO", "unexpected argument: TWO (the server is ONE)"},
      {L"GW01 check-agent", "check-agent comes first"},
      {L"check-agent check-agent", "unexpected argument: check-agent (check-agent takes none)"},
      {L"check-agent GW01", "unexpected argument: GW01"},
      {L"check-agent --build arm64", "--build wants x64 or x86, not: arm64"},
      {L"--build x64 GW01", "--build does not apply to a script run"},
      {L"--exe x.exe check-agent", "--exe does not apply to check-agent"},
      {L"--out f.txt GW01", "--out does not apply to a script run"},
      {L"watch-log", "watch-log needs a server name"},
      {L"watch-log GW01 GW02", "unexpected argument: GW02 (the server is GW01)"},
      {L"watch-log --no-mutex GW01", "--no-mutex does not apply to watch-log"},
      {L"watch-log check-agent", "watch-log wants a server name, not: check-agent"},
      {L"watch-log GW01 --pid", "--pid needs a process id"},
      {L"watch-log GW01 --pid 0", "--pid wants a process id from 1 to 4294967295, not: 0"},
      {L"watch-log GW01 --pid -3", "--pid wants a process id from 1 to 4294967295, not: -3"},
      {L"--pid 12 GW01", "--pid does not apply to a script run"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseCommandLine(Words(c.line));
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << "accepted: " << testing::PrintToString(std::wstring(c.line));
    const std::string& problem = std::get<UsageError>(parsed).m_sProblem;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
  // An empty word is no server name.
  const auto empty = ParseCommandLine({L""});
  ASSERT_TRUE(std::holds_alternative<UsageError>(empty));
  EXPECT_EQ(std::get<UsageError>(empty).m_sProblem, "the server name is empty");
}

}  // namespace
}  // namespace gwconsole
