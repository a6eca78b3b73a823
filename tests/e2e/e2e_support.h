// Shared helpers of the end-to-end tests: where the built programs are, a
// server name no other test uses, and the checks every failure reply gets.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "console/gw_console.h"
#include "platform/win32.h"

namespace gwconsole::e2e {

// Generous: Wine starts a GUI process in a few hundred milliseconds, but
// this machine is shared and slow at times. Nothing is asserted about time.
inline constexpr DWORD kTimeoutMs = 20000;

inline const std::wstring& GwCommsExe() {
  static const std::wstring path = WindowsPathFromBuildPath(TOLV_GWCOMMS_EXE);
  return path;
}

inline std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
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

// Code 6, cbData 0, lpData null, sent from the process's main window.
inline void ExpectFailureReply(const GatewayConsole& console, const ConsoleReply& reply) {
  EXPECT_EQ(reply.m_nCode, 6u);
  EXPECT_EQ(reply.m_nSize, 0u);
  EXPECT_TRUE(reply.m_bNullData);
  EXPECT_EQ(reply.m_hFrom, console.ProcessWindow());
}

}  // namespace gwconsole::e2e
