// Death-test helpers: a fail-stop is observed as the child's exit code -1,
// which a Windows parent sees as 0xFFFFFFFF and a POSIX parent as 255.
#pragma once
#include <gtest/gtest.h>

#if defined(_WIN32)
inline constexpr int kFailStopExitCode = -1;
#else
inline constexpr int kFailStopExitCode = 255;
#endif

#define EXPECT_FAIL_STOP(statement) \
  EXPECT_EXIT(statement, ::testing::ExitedWithCode(kFailStopExitCode), "")
