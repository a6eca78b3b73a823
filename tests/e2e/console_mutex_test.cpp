// The close mutex holder on its own: owned from the start, refused when the
// name is taken, and let go the two ways the process must notice.
#include <gtest/gtest.h>

#include <string>

#include "console/gw_console.h"
#include "platform/win32.h"

namespace gwconsole {
namespace {

std::wstring UniqueMutexName(const wchar_t* tag) {
  static int counter = 0;
  return L"Local\\CLOSE:holder-" + std::wstring(tag) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter);
}

TEST(CloseMutexHolder, HeldUntilReleasedOrAbandoned) {
  struct Case {
    bool release;
    DWORD waitAfter;  // what a waiter then sees
  };
  for (const Case& c : {Case{true, WAIT_OBJECT_0}, Case{false, WAIT_ABANDONED}}) {
    SCOPED_TRACE(c.release ? "release" : "abandon");
    const std::wstring name = UniqueMutexName(c.release ? L"release" : L"abandon");
    CloseMutexHolder holder;
    ASSERT_EQ(holder.Create(name), 0u);
    EXPECT_TRUE(holder.IsHeld());

    // Opened for waiting only, as the process opens it.
    UniqueHandle waiter(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
    ASSERT_TRUE(waiter);
    EXPECT_EQ(WaitForSingleObject(waiter.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // A second console cannot take the same name.
    CloseMutexHolder second;
    EXPECT_EQ(second.Create(name), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(second.IsHeld());
    EXPECT_FALSE(second.Release());

    ASSERT_TRUE(c.release ? holder.Release() : holder.Abandon());
    EXPECT_FALSE(holder.IsHeld());
    EXPECT_EQ(WaitForSingleObject(waiter.Get(), 0), c.waitAfter);
    EXPECT_FALSE(holder.Release());  // nothing held any more
  }
}

}  // namespace
}  // namespace gwconsole
