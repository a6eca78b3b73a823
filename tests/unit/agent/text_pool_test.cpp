// TextPool: a buffer given back serves the next borrow with its memory, and
// no more is kept than the pool's bounds allow.
#include "agent/text_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tolv_agent::TextPool;

TEST(TextPool, ABufferGivenBackServesTheNextBorrowEmptyWithItsMemory) {
  TextPool pool;
  EXPECT_TRUE(pool.Borrow().empty());
  std::u16string text(100000, u'a');
  // Taken before the move: 100000 units are too long for storage inside the string object, so the
  // move hands over this heap block and its address can be compared after the next borrow.
  const char16_t* memory = text.data();
  pool.GiveBack(std::move(text));
  EXPECT_EQ(pool.KeptCount(), 1u);
  std::u16string again = pool.Borrow();
  EXPECT_TRUE(again.empty()) << "the last user's text showed";
  EXPECT_GE(again.capacity(), 100000u);
  again.assign(90000, u'b');
  EXPECT_EQ(again.data(), memory) << "a text no longer than the last needed fresh memory";
  EXPECT_EQ(pool.KeptCount(), 0u);
}

TEST(TextPool, KeepsNoMoreBuffersNorCodeUnitsThanItsBounds) {
  TextPool pool;
  for (std::size_t i = 0; i < TextPool::kKeptTexts + 3; ++i) pool.GiveBack(std::u16string(1000, u'x'));
  EXPECT_EQ(pool.KeptCount(), TextPool::kKeptTexts);

  TextPool units;
  units.GiveBack(std::u16string(TextPool::kMaxKeptUnits + 1, u'x'));
  EXPECT_EQ(units.KeptCount(), 0u) << "one buffer past the bound of all";
  // Half the bound plus one, so that one buffer fits and two do not: with a bound of 10, 6 would
  // fit and 12 would not.
  units.GiveBack(std::u16string(TextPool::kMaxKeptUnits / 2 + 1, u'x'));
  units.GiveBack(std::u16string(TextPool::kMaxKeptUnits / 2 + 1, u'x'));
  EXPECT_EQ(units.KeptCount(), 1u) << "the second would pass the bound of all";
  // The borrowed buffer is dropped at once; its units must leave the pool's total, or the next one
  // would be refused.
  units.Borrow();
  units.GiveBack(std::u16string(TextPool::kMaxKeptUnits / 2 + 1, u'x'));
  EXPECT_EQ(units.KeptCount(), 1u) << "what a borrow took counts no more";
}

}  // namespace
