// What another program of the same user can do with the process's stop,
// which the design leaves open: these tests show each outcome as it is.
// The close mutex is the console's, and anyone may wait on it: a waiter gets
// it when the console lets go, and the process, which only ever looks with a
// zero timeout, then finds it held and runs on until the waiter lets go. A
// posted WM_QUIT ends the loop with the exit code its wParam chooses.
#include <gtest/gtest.h>

#include <thread>

#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"

namespace gwconsole {
namespace {

using e2e::kTimeoutMs;
using e2e::StartServing;
using e2e::UniqueServerName;

TEST(CloseMutexLimits, AWaiterTakesTheMutexWhenTheConsoleLetsGoAndTheProcessRunsOn) {
  GatewayConsole console(UniqueServerName("mutexwaiter"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const UniqueHandle opened(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const UniqueHandle taken(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const UniqueHandle letGo(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  DWORD waited = WAIT_FAILED;
  std::thread waiter([&] {
    const UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, console.CloseMutexName().c_str()));
    if (!mutex) return;
    SetEvent(opened.Get());
    waited = WaitForSingleObject(mutex.Get(), 2 * kTimeoutMs);
    SetEvent(taken.Get());
    WaitForSingleObject(letGo.Get(), 4 * kTimeoutMs);
    if (waited == WAIT_OBJECT_0) ReleaseMutex(mutex.Get());
  });
  // The waiter must be in its wait when the console lets go: the mutex then
  // passes to it directly, and the process's next poll finds it held.
  ASSERT_EQ(WaitForSingleObject(opened.Get(), kTimeoutMs), WAIT_OBJECT_0);
  Sleep(500);
  ASSERT_TRUE(console.ReleaseCloseMutex());
  ASSERT_EQ(WaitForSingleObject(taken.Get(), kTimeoutMs), WAIT_OBJECT_0);
  EXPECT_EQ(waited, WAIT_OBJECT_0);
  // Held by the waiter, the mutex never looks released to the process:
  // it still answers a command after many of its 100 ms polls.
  console.PumpFor(2000);
  EXPECT_FALSE(console.HasExited()) << "the process ended although the waiter holds the mutex";
  ASSERT_EQ(console.SendCommand(e2e::kUnknownCommand, "w", 1), 1);
  EXPECT_TRUE(console.WaitForReplies(1, kTimeoutMs));
  // The waiter lets go: now the process sees it and ends.
  SetEvent(letGo.Get());
  waiter.join();
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

TEST(CloseMutexLimits, APostedQuitEndsTheProcessWithTheCodeItChooses) {
  GatewayConsole console(UniqueServerName("postedquit"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  ASSERT_TRUE(PostMessageW(console.ProcessWindow(), WM_QUIT, 4242, 0));
  const auto code = console.WaitForExit(kTimeoutMs);
  ASSERT_TRUE(code.has_value()) << "a posted WM_QUIT did not end the process";
  EXPECT_EQ(*code, 4242u);
}

}  // namespace
}  // namespace gwconsole
