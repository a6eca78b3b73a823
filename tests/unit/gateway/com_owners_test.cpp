// BstrArg: a bare string goes as the null BSTR, an empty text as an empty
// one, and a string with broken bookkeeping never becomes a BSTR.
#include "gateway/com_owners.h"

#include <gtest/gtest.h>

#include "tests/support/fail_stop_test.h"

namespace {

TEST(ComOwners, BstrArgOfABareStringIsNullAndOfAnEmptyTextIsEmpty) {
  TolvString bare;
  EXPECT_EQ(static_cast<BSTR>(BstrArg(bare)), nullptr);
  TolvString empty(TOLV_W(""));
  const BstrArg arg(empty);
  ASSERT_NE(static_cast<BSTR>(arg), nullptr);
  EXPECT_EQ(SysStringLen(arg), 0u);
}

TEST(ComOwnersDeathTest, BrokenStringEndsTheProcess) {
  EXPECT_FAIL_STOP({
    TolvString text(TOLV_W("abc"));
    text.m_nCount = 7;  // beyond its buffer
    BstrArg arg(text);
  });
}

}  // namespace
