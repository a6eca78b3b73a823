// A window handle attached after construction: a use before the window
// procedure attached it, or a second attach, is a fault of ours and stops
// the process; a null handle the system gave is kept as given.
#include "channel/attached_window.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/fail_stop_test.h"

namespace {

HWND Window(std::uintptr_t value) { return reinterpret_cast<HWND>(value); }

TEST(AttachedWindow, GivesTheHandleOnlyOnceAttached) {
  AttachedWindow window;
  EXPECT_FALSE(window.IsAttached());
  window.Attach(Window(0x1234));
  EXPECT_TRUE(window.IsAttached());
  EXPECT_EQ(window.Handle(), Window(0x1234));
}

TEST(AttachedWindow, KeepsANullHandleAsAttached) {
  AttachedWindow window;
  window.Attach(nullptr);
  EXPECT_TRUE(window.IsAttached());
  EXPECT_EQ(window.Handle(), nullptr);
}

TEST(AttachedWindowDeathTest, UseBeforeAttachOrASecondAttachStops) {
  EXPECT_FAIL_STOP({
    const AttachedWindow window;
    static_cast<void>(window.Handle());
  });
  EXPECT_FAIL_STOP({
    AttachedWindow window;
    window.Attach(Window(1));
    window.Attach(Window(2));
  });
}

}  // namespace
