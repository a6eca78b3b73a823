// What gwconsole trusts: only the process it started, its window and what
// that window's list box can honestly say; and that it leaves nothing
// running behind it. Stand-ins for the other programs are
// tests/standins/posing_process.exe (its behaviour follows the server name's
// first word).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/exit_codes.h"
#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tool_run.h"
#include "tests/support/wide_text.h"

namespace gwconsole {
namespace {

using e2e::kTimeoutMs;
using e2e::UniqueServerName;

const std::wstring& PosingExe() {
  static const std::wstring path = WindowsPathFromBuildPath(TOLV_POSING_PROCESS_EXE);
  return path;
}

ToolRun ToolFor(const std::wstring& exe, const std::wstring& server) {
  return ToolRun(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), L"--json --exe \"" + exe + L"\" " + server);
}

// The pid of the "started" line, 0 without one.
DWORD StartedPid(const std::vector<std::string>& lines) {
  const std::vector<std::string> started = LinesWith(lines, "{\"started\":");
  return started.size() == 1 ? static_cast<DWORD>(std::stoul(started[0].substr(11))) : 0;
}

// Checked from outside once gwconsole has ended: the process it started runs
// no more, and no window of the class is left.
void ExpectNothingLeft(DWORD pid, const std::wstring& server) {
  ASSERT_NE(pid, 0u) << "no started line";
  const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (process) {
    EXPECT_EQ(WaitForSingleObject(process.Get(), 0), static_cast<DWORD>(WAIT_OBJECT_0))
        << "pid " << pid << " still runs after gwconsole ended";
    if (WaitForSingleObject(process.Get(), 0) != WAIT_OBJECT_0) {
      TerminateProcess(process.Get(), 1);  // leave nothing for the next test
    }
  }
  EXPECT_EQ(FindWindowW((L"TOLVGWCOMMS:" + server).c_str(), nullptr), nullptr);
}

// A window that poses as the process, with a list box that tells the reader
// 5 characters and writes 60,000: a clear error, exit code 6, never a crash,
// and the posing program is let go like the process.
TEST(GwConsoleTrust, AWindowWhoseListBoxLiesGetsAnErrorAndExitCode6) {
  struct Case {
    const char* tag;
    std::size_t replies;  // before the lie was seen
  };
  const Case cases[] = {
      {"lying_list_box", 0},       // lies when gwconsole reads its start lines
      {"lying_after_command", 1},  // lies while its first reply is read
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.tag);
    const std::wstring server = UniqueServerName(each.tag);
    ToolRun tool = ToolFor(PosingExe(), server);
    ASSERT_TRUE(tool.Started());
    tool.Write("raw 3 01\nwait-replies 1 20000\nlog\nraw 3 02\nwait-replies 1 20000\n");
    DWORD status = 0;
    const std::vector<std::string> lines = tool.Finish(status);
    SCOPED_TRACE(Joined(lines));
    EXPECT_EQ(status, static_cast<DWORD>(kExitWindowLied));
    EXPECT_EQ(LinesWith(lines, "{\"error\":\"window lied\"").size(), 1u);
    EXPECT_EQ(LinesWith(lines, "{\"reply\":").size(), each.replies);
    EXPECT_TRUE(LinesWith(lines, "{\"log\":").empty()) << "a lying list box's lines were printed";
    EXPECT_EQ(LinesWith(lines, "{\"letGo\":\"mutex released\"").size(), 1u);
    ExpectNothingLeft(StartedPid(lines), server);
  }
}

// Another program's window of the class exists before the process starts:
// gwconsole finds the window of the process it started and talks to it only.
TEST(GwConsoleTrust, AnotherProgramsWindowOfTheClassIsNeverUsed) {
  const std::wstring server = UniqueServerName("foreign");
  GatewayConsole other(server);  // only to start and watch the other program
  ASSERT_TRUE(other.Start(PosingExe()));
  const HWND foreign = other.WaitForWindow(kTimeoutMs);
  ASSERT_NE(foreign, nullptr);

  ToolRun tool = ToolFor(e2e::GwCommsExe(), server);
  ASSERT_TRUE(tool.Started());
  tool.Write("raw 3 01\nwait-replies 1 20000\nrelease\nwait-exit 20000\n");
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, static_cast<DWORD>(kExitFailureReply));  // command 3 has no handler
  const std::vector<std::string> replies = LinesWith(lines, "{\"reply\":");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(Has(replies[0], "\"fromProcessWindow\":true"));
  EXPECT_TRUE(Has(replies[0], "\"answers\":3,"));
  char foreignHandle[32];
  std::snprintf(foreignHandle, sizeof foreignHandle, "\"window\":\"0x%llx\"",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(foreign)));
  EXPECT_TRUE(LinesWith(lines, foreignHandle).empty()) << "gwconsole took the other program's window";

  // The other program's exit code counts the WM_COPYDATA it was sent.
  ASSERT_TRUE(other.PostMenuCommand(105));
  const auto taken = other.WaitForExit(kTimeoutMs);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(*taken, 0u);
}

// gwconsole.exe's own window (message-only, of class TolvGatewayConsolePeer)
// in the run of pid `pid`; null if none came within kTimeoutMs.
HWND ToolWindowOf(DWORD pid) {
  for (const ULONGLONG deadline = GetTickCount64() + kTimeoutMs; GetTickCount64() < deadline; Sleep(20)) {
    for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"TolvGatewayConsolePeer", nullptr); window != nullptr;
         window = FindWindowExW(HWND_MESSAGE, window, L"TolvGatewayConsolePeer", nullptr)) {
      DWORD owner = 0;
      if (GetWindowThreadProcessId(window, &owner) != 0 && owner == pid) return window;
    }
  }
  return nullptr;
}

ToolRun InteractiveToolFor(const std::wstring& exe, const std::wstring& server) {
  return ToolRun(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE),
                 L"--json --interactive --exe \"" + exe + L"\" " + server);
}

// What another program puts into the process's window: a list box of its
// own, first in z-order, holding a line in the process's form, and a line
// of 40,000 characters added to the process's list box. gwconsole reads the
// process's list box (found by its identifier and owner), reports the long
// line with its length as not the process's, skips it and goes on.
TEST(GwConsoleTrust, ForeignListBoxesAndLinesInTheProcesssWindowAreNotTaken) {
  const std::wstring server = UniqueServerName("meddled");
  ToolRun tool = InteractiveToolFor(e2e::GwCommsExe(), server);
  ASSERT_TRUE(tool.Started());
  const HWND window = e2e::WaitForProcessWindow(server);
  ASSERT_NE(window, nullptr);
  // The window can be found while it is still being made, before its
  // WM_CREATE has made the list box.
  HWND own = nullptr;
  for (ULONGLONG start = GetTickCount64(); own == nullptr && GetTickCount64() - start < kTimeoutMs; Sleep(10)) {
    own = FindWindowExW(window, nullptr, L"LISTBOX", nullptr);
  }
  ASSERT_NE(own, nullptr);
  const HWND foreign = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | LBS_HASSTRINGS, 0, 0, 10, 10, window,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(foreign, nullptr);
  SetWindowPos(foreign, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_EQ(FindWindowExW(window, nullptr, L"LISTBOX", nullptr), foreign) << "the foreign list box is not first";
  SendMessageW(foreign, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"1: a line of the foreign list box"));
  const std::wstring longLine(40000, L'x');
  DWORD_PTR added = 0;
  ASSERT_NE(SendMessageTimeoutW(own, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longLine.c_str()), SMTO_NORMAL,
                                kTimeoutMs, &added),
            0);
  tool.Write("log\nraw 3 01\nwait-replies 1 20000\nlog\n");
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  DestroyWindow(foreign);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, static_cast<DWORD>(kExitFailureReply));  // command 3 has no handler: the script ran on
  EXPECT_TRUE(LinesWith(lines, "a line of the foreign list box").empty());
  EXPECT_EQ(LinesWith(tool.Out(), ": Start : Server " + Printable(server) + "\"}").size(), 2u);
  EXPECT_EQ(LinesWith(tool.Err(), "{\"foreignLine\":").size(), 2u);
  EXPECT_EQ(LinesWith(tool.Err(), ",\"length\":40000}").size(), 2u);
  EXPECT_EQ(LinesWith(tool.Out(), "{\"reply\":").size(), 1u);
  EXPECT_TRUE(LinesWith(lines, "{\"error\"").empty());
  ExpectNothingLeft(StartedPid(lines), server);
}

// The log was cleared before gwconsole read whether the process opened the
// close mutex: not known, said so, and the script runs; letting go releases
// the mutex, which ends this process.
TEST(GwConsoleTrust, ALogClearedBeforeTheMutexLineIsReadIsUnknownAndTheScriptRuns) {
  const std::wstring server = UniqueServerName("cleared_at_start");
  ToolRun tool = ToolFor(PosingExe(), server);
  ASSERT_TRUE(tool.Started());
  tool.Write("raw 3 01\nwait-replies 1 20000\n");
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, static_cast<DWORD>(kExitFailureReply));  // the pose answers with code 6
  EXPECT_EQ(LinesWith(tool.Err(), "{\"warning\":\"mutex report cleared\",\"mutex\":\"unknown\"}").size(), 1u);
  EXPECT_EQ(LinesWith(tool.Out(), "{\"reply\":").size(), 1u);
  EXPECT_EQ(LinesWith(lines, "{\"letGo\":\"mutex released\"").size(), 1u);
  ExpectNothingLeft(StartedPid(lines), server);
}

// WM_COPYDATA that no command of gwconsole's asked for, or that names
// another window than the process's as its sender, is reported as
// unexpected and never counted as a reply: wait-replies 1 is met only by
// the process's reply to the script's own command.
TEST(GwConsoleTrust, UnexpectedAndForgedCopiesAreNotCountedAsReplies) {
  const std::wstring server = UniqueServerName("forged");
  ToolRun tool = InteractiveToolFor(e2e::GwCommsExe(), server);
  ASSERT_TRUE(tool.Started());
  const HWND process = e2e::WaitForProcessWindow(server);
  ASSERT_NE(process, nullptr);
  const HWND peer = ToolWindowOf(tool.ProcessId());
  ASSERT_NE(peer, nullptr);
  GatewayConsole forger(server);  // only its window, to name as a sender
  // gwconsole takes messages in only while a script line waits: the pump
  // gives the sends below ample time to arrive before its command goes out.
  tool.Write("visible\npump 5000\n");
  ASSERT_TRUE(tool.WaitForOutput("{\"visible\":", 4 * kTimeoutMs));
  COPYDATASTRUCT copy = {};
  copy.dwData = 6;
  DWORD_PTR answer = 0;
  // In the process's name while nothing is outstanding, then in another's.
  for (const HWND from : {process, forger.OwnWindow()}) {
    ASSERT_NE(SendMessageTimeoutW(peer, WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                                  reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, kTimeoutMs, &answer),
              0);
  }
  tool.Write("raw 3 01\nwait-replies 1 20000\npump 300\n");
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, static_cast<DWORD>(kExitFailureReply));
  const std::vector<std::string> replies = LinesWith(tool.Out(), "{\"reply\":");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(Has(replies[0], "\"answers\":3,"));
  EXPECT_EQ(LinesWith(tool.Err(), "{\"unexpected\":1,\"reason\":\"no command outstanding\",\"code\":6,").size(), 1u);
  EXPECT_EQ(
      LinesWith(tool.Err(), "{\"unexpected\":2,\"reason\":\"not from the process window\",\"code\":6,").size(), 1u);
  ExpectNothingLeft(StartedPid(lines), server);
}

// A script that fails at once, or ends at once, leaves no process behind,
// also when the process takes its time to open the close mutex; a script
// with an error starts none.
TEST(GwConsoleTrust, ScriptsThatEndAtOnceLeaveNoProcessRunning) {
  struct Script {
    const char* name;
    const char* text;
    DWORD status;
    bool starts;
  };
  const Script scripts[] = {
      {"unknown command", "frobnicate\nraw 3 01\n", kExitScriptInvalid, false},
      {"bad number", "raw notanumber 00\n", kExitScriptInvalid, false},
      {"empty script", "", kExitOk, true},
      {"a wait that runs out at once", "wait-replies 1 1\nraw 3 01\n", kExitTimedOut, true},
  };
  struct Process {
    const char* tag;
    bool real;
  };
  const Process processes[] = {{"atonce", true}, {"slow_mutex", false}};
  for (const Process& process : processes) {
    for (const Script& script : scripts) {
      SCOPED_TRACE(std::string(process.tag) + ", " + script.name);
      const std::wstring server = UniqueServerName(process.tag);
      ToolRun tool = ToolFor(process.real ? e2e::GwCommsExe() : PosingExe(), server);
      ASSERT_TRUE(tool.Started());
      tool.Write(script.text);
      DWORD status = 0;
      const std::vector<std::string> lines = tool.Finish(status);
      SCOPED_TRACE(Joined(lines));
      EXPECT_EQ(status, script.status);
      if (!script.starts) {
        EXPECT_TRUE(LinesWith(lines, "{\"started\":").empty());
        EXPECT_EQ(FindWindowW((L"TOLVGWCOMMS:" + server).c_str(), nullptr), nullptr);
        continue;
      }
      EXPECT_EQ(LinesWith(lines, "{\"letGo\":\"mutex released\"").size(), 1u);
      ExpectNothingLeft(StartedPid(lines), server);
    }
  }
}

// A process that never says whether it opened the mutex: exit code 5, and it
// is closed through File, Exit, since releasing the mutex cannot stop it.
TEST(GwConsoleTrust, AProcessThatNeverOpensTheMutexIsClosedThroughFileExit) {
  const std::wstring server = UniqueServerName("no_mutex_line");
  ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE),
               L"--json --timeout 3000 --exe \"" + PosingExe() + L"\" " + server);
  ASSERT_TRUE(tool.Started());
  tool.Write("raw 3 01\n");
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, static_cast<DWORD>(kExitMutexNotOpened));
  EXPECT_EQ(LinesWith(lines, "{\"error\":\"mutex not opened\",\"said\":false}").size(), 1u);
  EXPECT_TRUE(LinesWith(lines, "{\"sent\":").empty()) << "a command went to a process that cannot be stopped";
  // File, Exit: its exit code counts the commands it took.
  EXPECT_EQ(LinesWith(lines, "{\"letGo\":\"file exit\",\"exitCode\":0}").size(), 1u);
  ExpectNothingLeft(StartedPid(lines), server);
}

// The process the console starts holds none of the console's standard
// streams: a pipe on our standard output reaches its end as soon as we close
// our side, while the process still runs.
TEST(GwConsoleTrust, TheStartedProcessHoldsNoneOfOurStandardStreams) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
  UniqueHandle reader(readEnd), writer(writeEnd);
  SetHandleInformation(reader.Get(), HANDLE_FLAG_INHERIT, 0);

  GatewayConsole console(UniqueServerName("streams"));
  const HANDLE ownOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE ownError = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, writer.Get());
  SetStdHandle(STD_ERROR_HANDLE, writer.Get());
  ASSERT_EQ(console.CreateCloseMutex(), 0u);
  const bool started = console.Start(e2e::GwCommsExe());
  SetStdHandle(STD_OUTPUT_HANDLE, ownOutput);
  SetStdHandle(STD_ERROR_HANDLE, ownError);
  ASSERT_TRUE(started);
  ASSERT_NE(console.WaitForWindow(kTimeoutMs), nullptr);
  ASSERT_EQ(console.WaitForMutexReport(kTimeoutMs), MutexReport::kOpened);
  writer.Reset();

  bool ended = false;
  for (const ULONGLONG deadline = GetTickCount64() + 5000; !ended && GetTickCount64() < deadline; Sleep(20)) {
    DWORD available = 0;
    ended = PeekNamedPipe(reader.Get(), nullptr, 0, nullptr, &available, nullptr) == 0 &&
            GetLastError() == ERROR_BROKEN_PIPE;
  }
  EXPECT_TRUE(ended) << "the pipe stayed open: the process holds its write end";
  EXPECT_FALSE(console.HasExited());
  const LetGoResult letGo = console.LetGo(kTimeoutMs);
  EXPECT_EQ(letGo.m_eOutcome, LetGoOutcome::kEndedByMutex);
}

}  // namespace
}  // namespace gwconsole
