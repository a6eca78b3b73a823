// Our portable layer's side of the layout list that the Windows build checks
// against the system headers (tests/platform_diff/layout/).
#include <gtest/gtest.h>

#include "tests/platform_diff/layout/layout_expectations.h"

#if !defined(_WIN32)
TOLV_CHECK_ALL_LAYOUTS()
#endif

namespace {

TEST(HostLayout, SuccessIsTheSignBit) {
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_FALSE(SUCCEEDED(E_UNEXPECTED));
  EXPECT_TRUE(FAILED(static_cast<HRESULT>(0x80000000u)));
  EXPECT_FALSE(FAILED(static_cast<HRESULT>(0x7FFFFFFF)));
}

}  // namespace
