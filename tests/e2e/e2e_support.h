// Shared helpers of the end-to-end tests: where the built programs are, a
// server name no other test uses, starting the process (directly or through
// gwconsole.exe) and finding it from outside, and the checks every failure
// reply gets.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "console/gw_console.h"
#include "console/process_start_win.h"
#include "platform/win32.h"
#include "tests/e2e/window_diagnosis.h"
#include "tests/support/wide_text.h"

namespace gwconsole::e2e {

// Generous: Wine starts a GUI process in a few hundred milliseconds, but
// this machine is shared and slow at times. Nothing is asserted about time.
inline constexpr DWORD kTimeoutMs = 20000;

// ExitProcess(-1), as a fail-stop ends the process.
inline constexpr DWORD kFailStopExit = 0xFFFFFFFF;
// A command number without a handler: answered with the failure reply at once.
inline constexpr std::uint32_t kUnknownCommand = 3;

inline const std::wstring& GwCommsExe() {
  static const std::wstring path = WindowsPathFromBuildPath(TOLV_GWCOMMS_EXE);
  return path;
}

// "<tag>-<pid>-<n>": unique across the test processes running at once.
inline std::wstring UniqueServerName(const char* tag) {
  static std::atomic<int> counter{0};
  std::wstring name;
  for (const char* p = tag; *p != '\0'; ++p) name.push_back(static_cast<wchar_t>(*p));
  return name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

// A window handle as the process's log prints it ("%x": lower-case hex).
inline std::wstring Hex(HWND window) {
  wchar_t buffer[24];
  wsprintfW(buffer, L"%x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window)));
  return buffer;
}

// The process's log as read from outside; empty (and a failed expectation)
// when the list box could not be read.
inline std::vector<std::wstring> LogOf(const GatewayConsole& console) {
  auto lines = console.ReadLog();
  EXPECT_TRUE(lines.has_value()) << "the log list box could not be read from outside";
  return lines.value_or(std::vector<std::wstring>{});
}

// The mutex held, the process started and its window found.
inline void StartServing(GatewayConsole& console) {
  ASSERT_EQ(console.CreateCloseMutex(), 0u);
  ASSERT_TRUE(console.Start(GwCommsExe())) << "CreateProcess failed: " << GetLastError();
  ASSERT_NE(console.WaitForWindow(kTimeoutMs), nullptr) << NoWindowCause(console);
  // The window can be found while it is still being created: wait for the
  // start lines so every test begins from a complete start-up.
  ASSERT_TRUE(console.WaitForLogLine(L"2: Opened mutex " + console.CloseMutexName(), kTimeoutMs));
}

// The window of the process serving `server` that someone else started (such
// as gwconsole.exe), once it exists; null if none came within kTimeoutMs.
inline HWND WaitForProcessWindow(const std::wstring& server) {
  const std::wstring className = L"TOLVGWCOMMS:" + server;
  HWND window = nullptr;
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  while ((window = FindWindowW(className.c_str(), nullptr)) == nullptr && GetTickCount64() < deadline) Sleep(20);
  return window;
}

// The process behind `window`, opened to wait for its end and read its exit code.
inline UniqueHandle OpenWindowProcess(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return UniqueHandle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
}

// A console program `exe` (Windows path) with these arguments and standard
// handles (inherited); null if it could not be started.
inline UniqueHandle StartTool(const std::wstring& exe, const std::wstring& arguments, HANDLE input, HANDLE output,
                              HANDLE error) {
  const std::wstring line = L"\"" + exe + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION info = {};
  if (!StartProcess(exe, line, true, startup, info)) return UniqueHandle();
  const UniqueHandle primaryThread(info.hThread);
  return UniqueHandle(info.hProcess);
}

#if defined(TOLV_GWCONSOLE_EXE)
// gwconsole.exe for `server` with JSON output, starting the process itself
// and running each script line as it comes, with these standard handles
// (inherited); null if it could not be started.
inline UniqueHandle StartGwConsole(const std::wstring& server, HANDLE input, HANDLE output, HANDLE error) {
  return StartTool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE),
                   L"--json --interactive --exe \"" + GwCommsExe() + L"\" " + server,
                   input, output, error);
}
#endif

// Code 6, cbData 0, lpData null, sent from the process's main window.
inline void ExpectFailureReply(const GatewayConsole& console, const ConsoleReply& reply) {
  EXPECT_EQ(reply.m_nCode, 6u);
  EXPECT_EQ(reply.m_nSize, 0u);
  EXPECT_TRUE(reply.m_bNullData);
  EXPECT_EQ(reply.m_hFrom, console.ProcessWindow());
}

}  // namespace gwconsole::e2e
