// gwconsole reports no success for what failed: each outcome below ends the
// run with the exit code its row in the table names (console/exit_codes.h),
// and says what happened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/exit_codes.h"
#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tool_run.h"

namespace gwconsole {
namespace {

using e2e::kTimeoutMs;
using e2e::UniqueServerName;

const std::wstring& PosingExe() {
  static const std::wstring path = WindowsPathFromBuildPath(TOLV_POSING_PROCESS_EXE);
  return path;
}

std::wstring ToolExe() { return WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE); }

std::wstring ScriptArguments(const std::wstring& exe, const std::wstring& server, const wchar_t* extra = L"") {
  return std::wstring(L"--json ") + extra + L"--exe \"" + exe + L"\" " + server;
}

// The process, found from outside once the tool has started it; its handle
// to wait on and end.
UniqueHandle ProcessOf(const std::wstring& server) {
  const HWND window = e2e::WaitForProcessWindow(server);
  DWORD pid = 0;
  if (window == nullptr || GetWindowThreadProcessId(window, &pid) == 0) return UniqueHandle();
  return UniqueHandle(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
}

// A send, a log read or a wait that finds the process gone is an error that
// says how it ended; the script stops there.
TEST(GwConsoleOutcome, AProcessThatHasEndedIsAnErrorWithHowItEnded) {
  {
    SCOPED_TRACE("a send after the script's own stop");
    ToolRun tool(ToolExe(), ScriptArguments(e2e::GwCommsExe(), UniqueServerName("sendended")));
    ASSERT_TRUE(tool.Started());
    tool.Write("release\nwait-exit 20000\nraw 3 02\nlog\n");
    DWORD status = 0;
    const std::vector<std::string> lines = tool.Finish(status);
    SCOPED_TRACE(Joined(lines));
    EXPECT_EQ(status, static_cast<DWORD>(kExitProcessEnded));
    EXPECT_TRUE(LinesWith(lines, "{\"sent\":").empty()) << "a send to an ended process was reported";
    EXPECT_EQ(LinesWith(tool.Err(), "line 3: command 3 not sent: the process has ended (exit code 0x").size(), 1u);
  }
  // Killed from outside while the script runs: each of these finds it gone.
  for (const char* script : {"log\n", "raw 3 01\n", "wait-replies 1 20000\n"}) {
    SCOPED_TRACE(std::string("killed, then ") + script);
    const std::wstring server = UniqueServerName("killed");
    ToolRun tool(ToolExe(), ScriptArguments(e2e::GwCommsExe(), server, L"--interactive "));
    ASSERT_TRUE(tool.Started());
    const UniqueHandle process = ProcessOf(server);
    ASSERT_TRUE(process);
    tool.Write("visible\n");  // the start is over once this has run
    ASSERT_TRUE(tool.WaitForOutput("{\"visible\":", 4 * kTimeoutMs));
    ASSERT_TRUE(TerminateProcess(process.Get(), 0xDEAD));
    ASSERT_EQ(WaitForSingleObject(process.Get(), kTimeoutMs), WAIT_OBJECT_0);
    tool.Write(script);
    DWORD status = 0;
    const std::vector<std::string> lines = tool.Finish(status);
    SCOPED_TRACE(Joined(lines));
    EXPECT_EQ(status, static_cast<DWORD>(kExitProcessEnded));
    EXPECT_EQ(LinesWith(tool.Err(),
                        "the process has ended (exit code 0x0000DEAD (57005)); it was not let go by this "
                        "script")
                  .size(),
              1u);
  }
}

// Ctrl+C while the script runs: the process is let go as after a failure
// (the close mutex released, its end said) and the exit code is 130.
TEST(GwConsoleOutcome, CtrlCDuringAScriptLetsGoAndExits130) {
  const std::wstring server = UniqueServerName("scriptctrlc");
  ToolRun tool(ToolExe(), ScriptArguments(e2e::GwCommsExe(), server, L"--interactive "), CREATE_NEW_CONSOLE);
  ASSERT_TRUE(tool.Started());
  tool.Write("raw 3 01\nwait-replies 1 20000\npump 600000\nraw 3 02\n");
  const UniqueHandle process = ProcessOf(server);
  ASSERT_TRUE(process);
  // Once the reply is out, gwconsole is in its long pump or about to be.
  ASSERT_TRUE(tool.WaitForOutput("{\"reply\":1,", 4 * kTimeoutMs));
  ASSERT_EQ(PressCtrlC(tool.ProcessId()), 0u);
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, static_cast<DWORD>(kExitStoppedByCtrlC));
  EXPECT_EQ(LinesWith(tool.Err(), "{\"error\":\"ctrl+c\"}").size(), 1u);
  EXPECT_EQ(LinesWith(tool.Err(), "{\"letGo\":\"mutex released\"").size(), 1u);
  EXPECT_EQ(LinesWith(tool.Out(), "{\"sent\":2,").size() + LinesWith(tool.Out(), "\"payload\":\"02\"").size(), 0u)
      << "the script went on after Ctrl+C";
  EXPECT_EQ(WaitForSingleObject(process.Get(), kTimeoutMs), WAIT_OBJECT_0) << "the process outlived its console";
}

// Output nobody reads any more (a pipe closed, as by `| head -1`): a message
// on standard error and exit code 14, at once rather than after the script.
TEST(GwConsoleOutcome, OutputThatCannotBeWrittenStopsTheRunWithExitCode14) {
  const std::wstring server = UniqueServerName("closedout");
  ToolRun tool(ToolExe(), ScriptArguments(e2e::GwCommsExe(), server));
  ASSERT_TRUE(tool.Started());
  tool.CloseOutput();
  // The long pump would outlast the test's wait if the run went on.
  tool.Write("raw 3 01\npump 600000\nraw 3 02\n");
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, static_cast<DWORD>(kExitOutputFailed));
  EXPECT_EQ(LinesWith(tool.Err(), "{\"error\":\"output\",\"detail\":").size(), 1u);
  EXPECT_EQ(LinesWith(tool.Err(), "{\"letGo\":\"mutex released\"").size(), 1u);
}

// A program that never makes the process's window (here Notepad) gets exit
// code 3, the row for "no window of its own"; that it was terminated on the
// way out is said as part of that, not as a failure of its own (code 7).
TEST(GwConsoleOutcome, AProgramWithoutTheProcesssWindowExits3) {
  ToolRun tool(ToolExe(), L"--json --timeout 3000 --exe C:\\windows\\notepad.exe " + UniqueServerName("notepad"));
  ASSERT_TRUE(tool.Started());
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, static_cast<DWORD>(kExitNoProcess));
  EXPECT_EQ(LinesWith(tool.Err(), "{\"error\":\"no window\",\"exitCode\":null}").size(), 1u);
  EXPECT_EQ(LinesWith(tool.Err(), "{\"letGo\":\"terminated\"").size(), 1u);
  EXPECT_TRUE(LinesWith(tool.Err(), "{\"error\":\"terminated\"").empty());
}

// A process that came up and then ends neither through the mutex nor on
// File, Exit is terminated: exit code 7, above the failure reply's 10.
TEST(GwConsoleOutcome, AProcessThatDoesNotEndWhenLetGoIsTerminatedWithExitCode7) {
  ToolRun tool(ToolExe(), L"--json --timeout 2000 --exe \"" + PosingExe() + L"\" " + UniqueServerName("stubborn"));
  ASSERT_TRUE(tool.Started());
  tool.Write("raw 3 01\nwait-replies 1 20000\n");
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, static_cast<DWORD>(kExitProcessKilled));
  EXPECT_EQ(LinesWith(tool.Err(), "{\"error\":\"terminated\"").size(), 1u);
}

}  // namespace
}  // namespace gwconsole
