// KeptBstr: a bare string goes as the null BSTR, an empty text as an empty
// one, a place used again holds exactly its new text, and a string with
// broken bookkeeping never becomes a BSTR.
#include "gateway/com_owners.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tests/support/fail_stop_test.h"

namespace {

TEST(ComOwners, KeptBstrOfABareStringIsNullAndOfAnEmptyTextIsEmpty) {
  KeptBstr place;
  TolvString bare;
  EXPECT_EQ(place.Hold(bare), nullptr);
  TolvString empty(TOLV_W(""));
  const BSTR held = place.Hold(empty);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(SysStringLen(held), 0u);
}

TEST(ComOwners, KeptBstrHoldsExactlyEachNewTextWhateverTheLastOnesLength) {
  KeptBstr place;
  for (const WCHAR* text :
       {TOLV_W("a longer first text"), TOLV_W("short"), TOLV_W(""), TOLV_W("grown again, longer")}) {
    const TolvString string(text);
    const BSTR held = place.Hold(string);
    ASSERT_NE(held, nullptr);
    const auto length = static_cast<std::size_t>(string.m_nCount);
    ASSERT_EQ(SysStringLen(held), length);
    EXPECT_EQ(std::char_traits<WCHAR>::compare(held, text, length), 0);
    EXPECT_EQ(held[length], 0) << "a BSTR ends with a terminator";
  }
}

TEST(ComOwnersDeathTest, BrokenStringEndsTheProcess) {
  EXPECT_FAIL_STOP({
    TolvString text(TOLV_W("abc"));
    text.m_nCount = 7;  // beyond its buffer
    KeptBstr place;
    place.Hold(text);
  });
}

}  // namespace
