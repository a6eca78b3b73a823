// The ShowGWComms setting, read at start and every 30 seconds. This is the
// one slow test (it waits for the process's own 30-second poll); it runs
// alone, since the setting is per user and every process started meanwhile
// would read it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"

namespace gwconsole {
namespace {

using e2e::GwCommsExe;
using e2e::kTimeoutMs;
using e2e::UniqueServerName;

const wchar_t kSettingsKey[] = L"SOFTWARE\\Brackwater Ltd\\Orlenza\\NotificationConsole\\Settings";
const wchar_t kShowValue[] = L"ShowGWComms";

// Writes ShowGWComms as REG_SZ; the value is deleted again at the end.
class ShowSetting {
 public:
  ShowSetting() = default;
  ~ShowSetting() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey, kShowValue); }
  ShowSetting(const ShowSetting&) = delete;
  ShowSetting& operator=(const ShowSetting&) = delete;

  LSTATUS Set(const std::wstring& text) {
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));  // with the terminator
    return RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, kShowValue, REG_SZ, text.c_str(), bytes);
  }
};

// Polls the window's visibility (from outside) until it is `shown`.
bool WaitForVisibility(GatewayConsole& console, bool shown, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (console.IsWindowShown() != shown) {
    if (GetTickCount64() >= deadline || console.HasExited()) return false;
    console.PumpFor(100);
  }
  return true;
}

TEST(ProcessVisibility, ShownWithoutActivationThenHiddenAtThePoll) {
  ShowSetting setting;
  ASSERT_EQ(setting.Set(L"1"), ERROR_SUCCESS);
  GatewayConsole console(UniqueServerName("visible"));
  ASSERT_EQ(console.CreateCloseMutex(), 0u);
  const ULONGLONG started = GetTickCount64();
  ASSERT_TRUE(console.Start(GwCommsExe()));
  const HWND window = console.WaitForWindow(kTimeoutMs);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(console.WaitForLogLine(L"2: Opened mutex " + console.CloseMutexName(), kTimeoutMs));

  // Shown right after creation, and not made the active window.
  ASSERT_TRUE(WaitForVisibility(console, true, kTimeoutMs));
  EXPECT_NE(GetForegroundWindow(), window);
  std::printf("shown %llu ms after the start\n", static_cast<unsigned long long>(GetTickCount64() - started));

  // Turned off: hidden at the next 30-second poll.
  const ULONGLONG switchedOff = GetTickCount64();
  ASSERT_EQ(setting.Set(L"0"), ERROR_SUCCESS);
  // Two poll periods: a loaded machine may run the first poll late.
  ASSERT_TRUE(WaitForVisibility(console, false, 65000)) << "still shown 65 s after the setting went to 0";
  std::printf("hidden %llu ms after ShowGWComms went to 0 (the poll runs every 30 s)\n",
              static_cast<unsigned long long>(GetTickCount64() - switchedOff));
  // Still serving after the change.
  console.SendCommand(3, "v", 1);
  EXPECT_TRUE(console.WaitForReplies(1, kTimeoutMs));
  console.ReleaseCloseMutex();
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

}  // namespace
}  // namespace gwconsole
