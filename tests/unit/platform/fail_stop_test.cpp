#include "platform/fail_stop.h"

#include "platform/win32.h"
#include "tests/support/fail_stop_test.h"

#include <cstdio>
#include <cstdlib>

namespace {

TEST(FailStop, FailedRequireEndsWithMinusOne) {
  EXPECT_FAIL_STOP(TOLV_REQUIRE(1 + 1 == 3));
}

TEST(FailStop, PassingRequireReturns) {
  int reached = 0;
  TOLV_REQUIRE(reached == 0);
  reached = 1;
  EXPECT_EQ(reached, 1);
}

// ExitProcess must not run atexit handlers: the handler below would change
// the exit code to 7 if it ran.
TEST(FailStop, ExitProcessSkipsAtexitHandlers) {
  EXPECT_EXIT(
      {
        std::atexit([] { std::_Exit(7); });
        ExitProcess(static_cast<UINT>(-1));
      },
      ::testing::ExitedWithCode(kFailStopExitCode), "");
}

TEST(PlatformLayer, WideLengthCountsCodeUnits) {
  EXPECT_EQ(lstrlenW(TOLV_W("")), 0);
  EXPECT_EQ(lstrlenW(TOLV_W("abc")), 3);
  EXPECT_EQ(lstrlenW(nullptr), 0);
}

}  // namespace
