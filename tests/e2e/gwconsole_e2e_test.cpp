// gwconsole.exe itself, as scripts and the demo use it: a script on its
// standard input, JSON lines on its standard output, the real process behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_script.h"
#include "console/exit_codes.h"
#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tool_run.h"

namespace gwconsole {
namespace {

using e2e::kFailStopExit;
using e2e::kTimeoutMs;
using e2e::UniqueServerName;

// gwconsole.exe of this tree for `server`, with JSON output.
ToolRun Tool(const std::wstring& server) {
  return ToolRun(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE),
                 L"--json --exe \"" + e2e::GwCommsExe() + L"\" " + server);
}

TEST(GwConsoleTool, ScriptDrivesTheProcessAndReportsRepliesAsJson) {
  const std::wstring server = UniqueServerName("tool");
  ToolRun tool = Tool(server);
  ASSERT_TRUE(tool.Started());
  tool.Write(
      "# an unknown command, an empty one, another unknown one\n"
      "raw 3 0102\n"
      "empty 4\n"
      "raw 7 ff\n"
      "wait-replies 2 20000\n"
      "log\n"
      "release\n"
      "wait-exit 20000\n");
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(testing::Message() << "output:\n" << [&] {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }());
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(LinesWith(lines, "{\"started\":").size(), 1u);

  const std::vector<std::string> replies = LinesWith(lines, "{\"reply\":");
  ASSERT_EQ(replies.size(), 2u);
  const char* answers[] = {"\"answers\":3,", "\"answers\":7,"};
  for (std::size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(replies[i]);
    EXPECT_TRUE(Has(replies[i], answers[i]));
    EXPECT_TRUE(Has(replies[i], "\"code\":6,"));
    EXPECT_TRUE(Has(replies[i], "\"cbData\":0,"));
    EXPECT_TRUE(Has(replies[i], "\"lpDataNull\":true"));
    EXPECT_TRUE(Has(replies[i], "\"fromProcessWindow\":true"));
  }
  EXPECT_EQ(LinesWith(lines, "{\"log\":\"4: Received command 3 data size 2\"}").size(), 1u);
  EXPECT_EQ(LinesWith(lines, "Got command for server UNKNOWN (7)").size(), 1u);
  EXPECT_EQ(LinesWith(lines, "{\"mutex\":\"released\"}").size(), 1u);
  EXPECT_EQ(LinesWith(lines, "{\"exitCode\":").size(), 1u);
  EXPECT_TRUE(LinesWith(lines, "{\"error\"").empty());
}

TEST(GwConsoleTool, BadScriptLinesAreReportedAndFailTheRun) {
  ToolRun tool = Tool(UniqueServerName("toolbad"));
  ASSERT_TRUE(tool.Started());
  tool.Write(
      "frobnicate\n"
      "raw notanumber 00\n"
      "raw 3 0g\n"
      "browse-pcs colour=blue\n"
      "browse-pcs text1=\"unclosed\n"
      "release\n"
      "wait-exit 20000\n");
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(LinesWith(lines, "{\"error\":").size(), 5u);
  EXPECT_TRUE(LinesWith(lines, "{\"sent\":").empty());  // nothing malformed reached the process
  EXPECT_EQ(LinesWith(lines, "{\"exitCode\":").size(), 1u);
}

TEST(GwConsoleTool, ConsoleAtTheEndOfItsScriptStopsTheProcess) {
  const std::wstring server = UniqueServerName("toolquit");
  ToolRun tool = Tool(server);
  ASSERT_TRUE(tool.Started());
  tool.Write("raw 3 01\nwait-replies 1 20000\n");
  // Take hold of the process while the tool still runs.
  const HWND window = e2e::WaitForProcessWindow(server);
  ASSERT_NE(window, nullptr);
  const UniqueHandle process = e2e::OpenWindowProcess(window);
  ASSERT_TRUE(process);

  tool.Write("quit\n");  // no release: gwconsole lets go by itself
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(LinesWith(lines, "{\"reply\":").size(), 1u);
  ASSERT_EQ(WaitForSingleObject(process.Get(), kTimeoutMs), WAIT_OBJECT_0) << "the process outlived its console";
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process.Get(), &code));
  EXPECT_NE(code, kFailStopExit);
}

// Each script command on a line of its own, the options, and the exit codes.
TEST(GwConsoleTool, HelpListsEveryScriptCommandTheOptionsAndTheExitCodes) {
  ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), L"--help");
  ASSERT_TRUE(tool.Started());
  DWORD status = 0xDEADBEEF;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, 0u);
  for (const ScriptCommand& command : ScriptCommands()) {
    SCOPED_TRACE(command.m_sVerb);
    const std::string start = std::string("  ") + command.m_sVerb + " ";
    std::vector<std::string> found;
    for (const auto& line : lines) {
      if (line.rfind(start, 0) == 0) found.push_back(line);
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(Has(found[0], command.m_sSummary));
  }
  for (const char* option : {"  --exe PATH ", "  --timeout MS ", "  --json ", "  --no-mutex ", "  --help "}) {
    EXPECT_EQ(LinesWith(lines, option).size(), 1u) << option;
  }
  for (const ExitCodeMeaning& each : ExitCodeTable()) {
    const std::string line = "  " + std::to_string(each.m_eCode) + "  " + each.m_sMeaning;
    EXPECT_EQ(LinesWith(lines, line).size(), 1u) << "exit code line '" << line << "'";
  }
  EXPECT_EQ(LinesWith(lines, "gwconsole [--json] check-agent").size(), 1u);
}

TEST(GwConsoleTool, BadArgumentsPrintTheUsageAndExitWith2) {
  const wchar_t* cases[] = {L"", L"--frobnicate SERVER", L"--timeout notanumber SERVER", L"ONE TWO",
                            L"SERVER check-agent", L"check-agent check-agent", L"--exe"};
  for (const wchar_t* arguments : cases) {
    SCOPED_TRACE(Printable(arguments));
    ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), arguments);
    ASSERT_TRUE(tool.Started());
    DWORD status = 0xDEADBEEF;
    const std::vector<std::string> lines = tool.Finish(status);
    EXPECT_EQ(status, 2u) << Joined(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("usage: gwconsole ", 0), 0u) << lines[0];
    EXPECT_EQ(LinesWith(lines, "gwconsole --help describes").size(), 1u);
  }
}

}  // namespace
}  // namespace gwconsole
