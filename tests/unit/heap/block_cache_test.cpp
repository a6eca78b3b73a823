// BlockCache over a page source that records what it commits and releases.
#include "heap/block_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "tests/support/fail_stop_test.h"

namespace {

class RecordingPages final : public PageSource {
 public:
  ~RecordingPages() {
    for (auto& [region, bytes] : m_live) std::free(region);
  }
  void* Commit(std::size_t bytes) override {
    if (m_bRefuse) return nullptr;
    void* region = std::calloc(1, bytes);
    m_live[region] = bytes;
    ++m_nCommits;
    return region;
  }
  void Release(void* region, std::size_t bytes) override {
    ASSERT_EQ(m_live.count(region), 1u) << "released a region never committed";
    EXPECT_EQ(m_live[region], bytes);
    m_live.erase(region);
    std::free(region);
    ++m_nReleases;
  }

  std::map<void*, std::size_t> m_live;
  int m_nCommits = 0;
  int m_nReleases = 0;
  bool m_bRefuse = false;
};

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

TEST(BlockCacheClasses, RunFromSixteenKiBToEightMiBInWholePagesAtMostAQuarterApart) {
  EXPECT_EQ(BlockCache::ClassBytes(0), BlockCache::kSmallestClass);
  EXPECT_EQ(BlockCache::ClassBytes(BlockCache::kClassCount - 1), BlockCache::kLargestClass);
  for (int i = 0; i < BlockCache::kClassCount; ++i) {
    SCOPED_TRACE(i);
    const std::size_t bytes = BlockCache::ClassBytes(i);
    EXPECT_EQ(bytes % (4 * kKiB), 0u);
    EXPECT_EQ(BlockCache::ClassOf(bytes), i) << "a class's own size belongs to it";
    if (i > 0) {
      const std::size_t below = BlockCache::ClassBytes(i - 1);
      EXPECT_GT(bytes, below);
      EXPECT_LE(bytes * 4, below * 5) << "no more than a quarter wasted";
      EXPECT_EQ(BlockCache::ClassOf(below + 1), i) << "one byte more needs the next class";
    }
  }
  EXPECT_EQ(BlockCache::ClassOf(1), 0);
  EXPECT_EQ(BlockCache::ClassOf(BlockCache::kLargestClass + 1), -1);
}

TEST(BlockCache, AFreedRegionServesTheNextRequestOfItsClassWithItsBytes) {
  RecordingPages pages;
  BlockCache cache(pages, 32 * kMiB);
  const BlockCache::Region first = cache.Take(64 * kKiB + 16);
  ASSERT_NE(first.base, nullptr);
  EXPECT_TRUE(first.zeroed);
  EXPECT_EQ(first.bytes, 80 * kKiB);
  std::memset(first.base, 0xAB, first.bytes);
  cache.Give(first.base, first.bytes);
  EXPECT_EQ(cache.KeptBytes(), 80 * kKiB);

  const BlockCache::Region again = cache.Take(70 * kKiB);  // the same class
  EXPECT_EQ(again.base, first.base);
  EXPECT_FALSE(again.zeroed) << "a kept region holds its last user's bytes; the caller zeroes";
  EXPECT_EQ(cache.KeptBytes(), 0u);
  EXPECT_EQ(pages.m_nCommits, 1);

  const BlockCache::Region other = cache.Take(100 * kKiB);  // another class: fresh
  EXPECT_NE(other.base, first.base);
  EXPECT_EQ(pages.m_nCommits, 2);
  cache.Give(again.base, again.bytes);
  cache.Give(other.base, other.bytes);
  cache.ReleaseAll();
  EXPECT_EQ(cache.KeptBytes(), 0u);
  EXPECT_TRUE(pages.m_live.empty());
}

TEST(BlockCache, KeepsTheMostRecentlyFreedFirst) {
  RecordingPages pages;
  BlockCache cache(pages, 32 * kMiB);
  const auto a = cache.Take(32 * kKiB);
  const auto b = cache.Take(32 * kKiB);
  cache.Give(a.base, a.bytes);
  cache.Give(b.base, b.bytes);
  EXPECT_EQ(cache.Take(32 * kKiB).base, b.base);
  EXPECT_EQ(cache.Take(32 * kKiB).base, a.base);
  cache.Give(a.base, a.bytes);
  cache.Give(b.base, b.bytes);
  cache.ReleaseAll();
}

TEST(BlockCache, GivesBackWhatWouldPassItsLimit) {
  RecordingPages pages;
  BlockCache cache(pages, 10 * kMiB);
  const auto a = cache.Take(4 * kMiB);
  const auto b = cache.Take(4 * kMiB);
  const auto c = cache.Take(4 * kMiB);
  cache.Give(a.base, a.bytes);
  cache.Give(b.base, b.bytes);
  EXPECT_EQ(cache.KeptBytes(), 8 * kMiB);
  cache.Give(c.base, c.bytes);  // 12 MiB would pass 10
  EXPECT_EQ(cache.KeptBytes(), 8 * kMiB);
  EXPECT_EQ(pages.m_nReleases, 1);
  EXPECT_EQ(pages.m_live.count(c.base), 0u);
  cache.ReleaseAll();
  EXPECT_EQ(pages.m_nReleases, 3);
}

TEST(BlockCache, AnswersNullWhenTheSystemHasNoPages) {
  RecordingPages pages;
  pages.m_bRefuse = true;
  BlockCache cache(pages, kMiB);
  EXPECT_EQ(cache.Take(64 * kKiB).base, nullptr);
}

TEST(BlockCacheDeathTest, RefusesSizesItDoesNotHold) {
  RecordingPages pages;
  BlockCache cache(pages, kMiB);
  EXPECT_FAIL_STOP(cache.Take(BlockCache::kLargestClass + 1));
  const auto a = cache.Take(64 * kKiB);
  EXPECT_FAIL_STOP(cache.Give(a.base, a.bytes - 4096)) << "not a class's size";
  EXPECT_FAIL_STOP(cache.Give(nullptr, a.bytes));
  cache.Give(a.base, a.bytes);
  cache.ReleaseAll();
}

}  // namespace
