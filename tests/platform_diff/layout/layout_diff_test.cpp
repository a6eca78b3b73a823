// The system headers against the numbers and layouts our host layer uses
// (the host build checks its own side in tests/unit/stream/layout_test.cpp).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform_diff/layout/layout_expectations.h"

TOLV_CHECK_ALL_LAYOUTS()

namespace {

// What the static checks cannot show: the value really sits where the
// stream's variant record copies it from, and SUCCEEDED splits as we do.
TEST(PlatformLayout, VariantValueFieldStartsAtOffsetEight) {
  VARIANT v;
  std::memset(&v, 0, sizeof v);
  const BYTE raw[] = {0x05, 0x00, 0x00, 0x80, 0x11, 0x22, 0x33, 0x44};
  std::memcpy(reinterpret_cast<BYTE*>(&v) + 8, raw, sizeof raw);
  EXPECT_EQ(v.lVal, static_cast<LONG>(0x80000005u));
  EXPECT_EQ(v.boolVal, 5);
  EXPECT_EQ(static_cast<unsigned long long>(v.llVal), 0x4433221180000005ull);
}

TEST(PlatformLayout, SuccessIsTheSignBit) {
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_FALSE(SUCCEEDED(E_UNEXPECTED));
  EXPECT_TRUE(FAILED(static_cast<HRESULT>(0x80000000u)));
  EXPECT_FALSE(FAILED(static_cast<HRESULT>(0x7FFFFFFF)));
}

}  // namespace
