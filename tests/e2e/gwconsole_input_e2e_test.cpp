// gwconsole.exe given what an operator may give it: a script saved with a
// byte-order mark, a server name the process cannot serve or that starts
// with '-', a server another console already holds; and the help that says
// which fields the sample agent's browses need.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/exit_codes.h"
#include "platform/unique_owner_win.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tool_run.h"

namespace gwconsole {
namespace {

using e2e::UniqueServerName;

const std::string kBom = "\xEF\xBB\xBF";

ToolRun Tool(const std::wstring& arguments) {
  return ToolRun(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), arguments);
}

// The script is checked before anything starts: an error in it after the
// mark names the command as written, without the mark.
TEST(GwConsoleInput, AByteOrderMarkAtTheStartOfAScriptIsSkipped) {
  // Checked whole first, or (--interactive) each line as it comes, with the process running.
  for (const std::wstring& mode : {std::wstring(), L"--interactive --exe \"" + e2e::GwCommsExe() + L"\" "}) {
    SCOPED_TRACE(testing::PrintToString(mode));
    ToolRun tool = Tool(mode + UniqueServerName("bom"));
    ASSERT_TRUE(tool.Started());
    tool.Write(kBom + "frobnicate 1\n");
    DWORD status = 0xDEADBEEF;
    const std::vector<std::string> lines = tool.Finish(status);
    SCOPED_TRACE(Joined(lines));
    EXPECT_EQ(LinesWith(lines, "unknown command: frobnicate").size(), 1u);
    EXPECT_EQ(LinesWith(lines, kBom).size(), 0u);
  }
  // A mark anywhere else is part of the line.
  ToolRun tool = Tool(UniqueServerName("bom"));
  ASSERT_TRUE(tool.Started());
  tool.Write("# first\n" + kBom + "frobnicate 1\n");
  DWORD status = 0xDEADBEEF;
  const std::vector<std::string> lines = tool.Finish(status);
  EXPECT_EQ(status, static_cast<DWORD>(kExitScriptInvalid));
  EXPECT_EQ(LinesWith(lines, "unknown command: " + kBom + "frobnicate").size(), 1u) << Joined(lines);
}

TEST(GwConsoleInput, AServerNameTheProcessCannotServeIsRefusedBeforeAnythingStarts) {
  for (const std::wstring& arguments : {std::wstring(88, L'n'), L"watch-log " + std::wstring(88, L'n')}) {
    ToolRun tool = Tool(arguments);
    ASSERT_TRUE(tool.Started());
    DWORD status = 0xDEADBEEF;
    const std::vector<std::string> lines = tool.Finish(status);
    SCOPED_TRACE(Joined(lines));
    EXPECT_EQ(status, static_cast<DWORD>(kExitBadArguments));
    ASSERT_FALSE(tool.Err().empty());
    EXPECT_EQ(tool.Err()[0],
              "gwconsole: the server name is 88 characters long; the process takes at most 87 "
              "(its window class TOLVGWCOMMS:<name> must fit)");
  }
}

// A name that starts with '-' goes after "--"; the process is started with
// it and serves it.
TEST(GwConsoleInput, AServerNameAfterDoubleDashMayStartWithADash) {
  const std::wstring server = L"-" + UniqueServerName("dash");
  ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE),
               L"--json --exe \"" + e2e::GwCommsExe() + L"\" -- " + server);
  ASSERT_TRUE(tool.Started());
  tool.Write("log\n");
  DWORD status = 0xDEADBEEF;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, 0u);
  const std::string name(server.begin(), server.end());
  EXPECT_EQ(LinesWith(lines, "Start : Server " + name).size(), 1u);
  EXPECT_EQ(LinesWith(lines, "Opened mutex Local\\\\CLOSE:" + name).size(), 1u);
}

// The close mutex is a console's claim on its server: when another holds
// it, the message says so (not the system's "file already exists").
TEST(GwConsoleInput, ASecondConsoleForOneServerIsToldAnotherHoldsIt) {
  const std::wstring server = UniqueServerName("second");
  const UniqueHandle held(CreateMutexW(nullptr, TRUE, (L"Local\\CLOSE:" + server).c_str()));
  ASSERT_TRUE(held);
  for (const bool json : {false, true}) {
    ToolRun tool = Tool((json ? L"--json " : L"") + server);
    ASSERT_TRUE(tool.Started());
    DWORD status = 0xDEADBEEF;
    const std::vector<std::string> lines = tool.Finish(status);
    SCOPED_TRACE(Joined(lines));
    EXPECT_EQ(status, static_cast<DWORD>(kExitNoProcess));
    const std::string name(server.begin(), server.end());
    EXPECT_EQ(LinesWith(tool.Err(), json ? "\"message\":\"another console holds the close mutex\""
                                         : "error: another console holds the close mutex Local\\CLOSE:" + name +
                                               ": it serves " + name + " already")
                  .size(),
              1u);
    EXPECT_EQ(LinesWith(lines, "already exists").size(), 0u);
    EXPECT_EQ(LinesWith(lines, "started").size(), 0u);
  }
}

TEST(GwConsoleInput, TheHelpNamesTheFieldsEachBrowseNeedsWithTheSampleAgent) {
  ToolRun tool = Tool(L"--help");
  ASSERT_TRUE(tool.Started());
  DWORD status = 0xDEADBEEF;
  const std::vector<std::string> lines = tool.Finish(status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(LinesWith(lines, "browse-departments text1=departments").size(), 1u) << Joined(lines);
  EXPECT_EQ(LinesWith(lines, "browse-pcs text1=pcs").size(), 1u) << Joined(lines);
}

}  // namespace
}  // namespace gwconsole
