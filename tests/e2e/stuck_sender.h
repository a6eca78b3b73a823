// stuck_sender.exe (tests/standins) as the tests start it: another program
// whose window never pumps, sending the process WM_COPYDATA naming it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tool_run.h"

namespace gwconsole::e2e {

// "<mode> <amount> <seconds>" as stuck_sender.exe takes them, against `process`.
inline std::wstring StuckSenderArguments(HWND process, const std::wstring& mode, unsigned long amount,
                                         unsigned seconds) {
  return Hex(process) + L" " + mode + L" " + std::to_wstring(amount) + L" " + std::to_wstring(seconds);
}

inline const std::wstring& StuckSenderExe() {
  static const std::wstring path = WindowsPathFromBuildPath(TOLV_STUCK_SENDER_EXE);
  return path;
}

// Its window (message-only, class "TolvStuckSender") once it exists, owned
// by the process `processId`; null if none came within kTimeoutMs.
inline HWND WaitForStuckWindow(DWORD processId) {
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  do {
    for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"TolvStuckSender", nullptr); window != nullptr;
         window = FindWindowExW(HWND_MESSAGE, window, L"TolvStuckSender", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(window, &owner);
      if (owner == processId) return window;
    }
    Sleep(20);
  } while (GetTickCount64() < deadline);
  return nullptr;
}

// Its closing line: "window <hex> sent <n> taken <t> refused <r> failed <f>".
struct StuckSenderCounts {
  unsigned m_nSent = 0, m_nTaken = 0, m_nRefused = 0, m_nFailed = 0;
  bool m_bRead = false;
};

inline StuckSenderCounts ReadStuckSenderCounts(const std::vector<std::string>& out) {
  StuckSenderCounts counts;
  for (const std::string& line : out) {
    unsigned window = 0;
    if (std::sscanf(line.c_str(), "window %x sent %u taken %u refused %u failed %u", &window, &counts.m_nSent,
                    &counts.m_nTaken, &counts.m_nRefused, &counts.m_nFailed) == 5) {
      counts.m_bRead = true;
    }
  }
  return counts;
}

inline int CountLinesEndingWith(const std::vector<std::wstring>& log, const std::wstring& text) {
  int count = 0;
  for (const std::wstring& line : log) {
    if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) ++count;
  }
  return count;
}

}  // namespace gwconsole::e2e
