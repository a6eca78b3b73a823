// The ShowGWComms setting, read at start and every 30 seconds. These are the
// slow tests (each waits for the process's own 30-second poll); they run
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
using e2e::NoWindowCause;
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
  ASSERT_NE(window, nullptr) << NoWindowCause(console);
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

// One wait for the poll serves two windows. A is shown at its start and
// minimised as the user would; B starts hidden and is shown by its poll. By
// the time B's poll has run, A's (started earlier) has too: A is still
// minimised, and neither window was the foreground window at any sample.
TEST(ProcessVisibility, PollLeavesAMinimisedWindowAloneAndShowsWithoutActivation) {
  ShowSetting setting;
  ASSERT_EQ(setting.Set(L"1"), ERROR_SUCCESS);
  GatewayConsole first(UniqueServerName("minimised"));
  ASSERT_NO_FATAL_FAILURE(e2e::StartServing(first));
  const HWND minimised = first.ProcessWindow();
  ASSERT_TRUE(WaitForVisibility(first, true, kTimeoutMs));
  ASSERT_TRUE(PostMessageW(minimised, WM_SYSCOMMAND, SC_MINIMIZE, 0));
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  while (!IsIconic(minimised) && GetTickCount64() < deadline) first.PumpFor(50);
  ASSERT_TRUE(IsIconic(minimised));

  ASSERT_EQ(setting.Set(L"0"), ERROR_SUCCESS);
  GatewayConsole second(UniqueServerName("shownbypoll"));
  ASSERT_NO_FATAL_FAILURE(e2e::StartServing(second));
  const HWND shown = second.ProcessWindow();
  EXPECT_FALSE(second.IsWindowShown());
  ASSERT_EQ(setting.Set(L"1"), ERROR_SUCCESS);

  int samples = 0;
  int foreground = 0;
  const ULONGLONG pollDeadline = GetTickCount64() + 65000;  // two periods: a loaded machine runs late
  while (!second.IsWindowShown() && GetTickCount64() < pollDeadline && !second.HasExited()) {
    const HWND active = GetForegroundWindow();
    ++samples;
    if (active == minimised || active == shown) ++foreground;
    second.PumpFor(100);
  }
  ASSERT_TRUE(second.IsWindowShown()) << "not shown 65 s after ShowGWComms went to 1";
  second.PumpFor(500);  // an activation that follows the show would be seen now
  EXPECT_NE(GetForegroundWindow(), shown);
  EXPECT_NE(GetForegroundWindow(), minimised);
  EXPECT_EQ(foreground, 0) << "of " << samples << " samples";
  EXPECT_TRUE(IsIconic(minimised)) << "the poll restored a minimised window";
  EXPECT_FALSE(IsIconic(shown));
  EXPECT_TRUE(first.IsWindowShown());

  first.ReleaseCloseMutex();
  second.ReleaseCloseMutex();
  EXPECT_TRUE(first.WaitForExit(kTimeoutMs).has_value());
  EXPECT_TRUE(second.WaitForExit(kTimeoutMs).has_value());
}

}  // namespace
}  // namespace gwconsole
