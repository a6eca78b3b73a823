// Why the process under test has no window: one line for a failed test.
//
// Under Wine a process that cannot make its main window ends with -1 at once,
// and every later test that starts one fails the same way. The cause is then
// almost never the process: the X display is missing, or the wineserver's
// desktop was started without one (by a Wine program run without DISPLAY in
// the same server), and no program of that server can make a top-level window
// until the server ends. The test process shares that server, so a top-level
// window of its own tells the two apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/support/wide_text.h"

namespace gwconsole::e2e {

// Whether this process can make a top-level window right now.
inline bool CanMakeTopLevelWindow() {
  const HWND probe = CreateWindowExW(0, L"STATIC", L"window probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  if (probe == nullptr) return false;
  DestroyWindow(probe);
  return true;
}

inline bool HasDisplayVariable() {
  wchar_t value[8];
  return GetEnvironmentVariableW(L"DISPLAY", value, 8) > 0;
}

// What a test prints when WaitForWindow gave null for a process it started.
inline std::string NoWindowCause(GatewayConsole& console) {
  std::string line = "no window of class " + Printable(console.WindowClassName());
  const std::optional<DWORD> code = console.HasExited() ? console.WaitForExit(0) : std::nullopt;
  line += code ? "; the process ended with exit code " + std::to_string(static_cast<std::int32_t>(*code))
               : std::string("; the process is still running");
  if (!HasDisplayVariable()) return line + "; likely cause: DISPLAY is not set (run under scripts/with-display.sh)";
  if (!CanMakeTopLevelWindow()) {
    return line +
           "; likely cause: this wineserver's desktop cannot make top-level windows (it was started without a "
           "display, or its display is gone): end the server (wineserver -k) and run under one display";
  }
  if (code) return line + "; the test itself can make a window here, so the process failed for a reason of its own";
  return line + "; the display and the desktop work: the process was too slow to make its window";
}

}  // namespace gwconsole::e2e
