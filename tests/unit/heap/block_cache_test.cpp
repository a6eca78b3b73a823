// BlockCache over a page source that records what it commits and releases.
#include "heap/block_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "tests/support/fail_stop_test.h"

namespace {

// Backs the cache with heap memory and remembers each committed region with its size until it is
// released. The destructor frees what remains, which is needed because the cache's table of live
// regions outlasts ReleaseAll. Tests declare it before the cache, so it is destroyed after it.
class RecordingPages final : public PageSource {
 public:
  ~RecordingPages() {
    for (auto& [region, bytes] : m_live) std::free(region);
  }
  // calloc supplies the zeroed memory that a fresh region is reported to have. A refusal leaves
  // the map and the commit count untouched.
  void* Commit(std::size_t bytes) override {
    if (m_bRefuse) return nullptr;
    void* region = std::calloc(1, bytes);
    m_live[region] = bytes;
    ++m_nCommits;
    return region;
  }
  void Release(void* region, std::size_t bytes) override {
    // ASSERT_EQ returns from the function on a mismatch, so a pointer that is not live is never
    // passed to free.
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

TEST(BlockCacheClasses, RunFromSixtyFourKiBToEightMiBInWholePagesAtMostAQuarterApart) {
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
      // The ratio of 5/4 in whole numbers, without rounding. From 64 KiB to the next class of 80
      // KiB both sides are 320 KiB, so the bound is met exactly.
      EXPECT_LE(bytes * 4, below * 5) << "no more than a quarter wasted";
      EXPECT_EQ(BlockCache::ClassOf(below + 1), i) << "one byte more needs the next class";
    }
  }
  EXPECT_EQ(BlockCache::ClassOf(1), 0);
  EXPECT_EQ(BlockCache::ClassOf(BlockCache::kLargestClass + 1), -1);
}

TEST(BlockCacheClasses, APowerOfTwoRequestGetsExactlyItsSize) {
  RecordingPages pages;
  BlockCache cache(pages, 32 * kMiB);
  // Eight sizes, from 64 KiB doubling to 8 MiB. Together they come to 64 KiB less than 16 MiB,
  // well within the keep limit.
  for (std::size_t bytes = 64 * kKiB; bytes <= BlockCache::kLargestClass; bytes *= 2) {
    SCOPED_TRACE(bytes);
    const BlockCache::Region region = cache.Take(bytes);
    EXPECT_EQ(region.bytes, bytes);
    EXPECT_EQ(cache.LiveBytes(region.m_pBase), bytes);
    cache.Give(region.m_pBase, 0);
  }
  cache.ReleaseAll();
}

TEST(BlockCache, AFreedRegionServesTheNextRequestOfItsClassWithItsBytes) {
  RecordingPages pages;
  BlockCache cache(pages, 32 * kMiB);
  // Sixteen bytes too many for the 64 KiB class, so the request moves up to 80 KiB.
  const BlockCache::Region first = cache.Take(64 * kKiB + 16);
  ASSERT_NE(first.m_pBase, nullptr);
  EXPECT_TRUE(first.m_bZeroed);
  EXPECT_EQ(first.bytes, 80 * kKiB);
  // Fills the region to its full class size, not just the bytes asked for, since the caller may
  // use the whole of region.bytes.
  std::memset(first.m_pBase, 0xAB, first.bytes);
  cache.Give(first.m_pBase, 1);
  EXPECT_EQ(cache.KeptBytes(), 80 * kKiB);
  EXPECT_EQ(cache.LiveBytes(first.m_pBase), 0u) << "a kept region is not live";

  const BlockCache::Region again = cache.Take(70 * kKiB);  // the same class
  EXPECT_EQ(again.m_pBase, first.m_pBase);
  EXPECT_FALSE(again.m_bZeroed) << "a kept region holds its last user's bytes; the caller zeroes";
  EXPECT_EQ(cache.KeptBytes(), 0u);
  EXPECT_EQ(pages.m_nCommits, 1 + 1) << "the region and the table of live ones";

  const BlockCache::Region other = cache.Take(100 * kKiB);  // another class: fresh
  EXPECT_NE(other.m_pBase, first.m_pBase);
  cache.Give(again.m_pBase, 2);
  cache.Give(other.m_pBase, 3);
  cache.ReleaseAll();
  EXPECT_EQ(cache.KeptBytes(), 0u);
  EXPECT_EQ(pages.m_live.size(), 1u) << "only the table of live regions stays";
}

TEST(BlockCache, KeepsTheMostRecentlyFreedFirst) {
  RecordingPages pages;
  BlockCache cache(pages, 32 * kMiB);
  const auto a = cache.Take(128 * kKiB);
  const auto b = cache.Take(128 * kKiB);
  cache.Give(a.m_pBase, 1);
  cache.Give(b.m_pBase, 2);
  // These calls return the regions b and a again, so giving them back below through the old names
  // leaves nothing live.
  EXPECT_EQ(cache.Take(128 * kKiB).m_pBase, b.m_pBase);
  EXPECT_EQ(cache.Take(128 * kKiB).m_pBase, a.m_pBase);
  cache.Give(a.m_pBase, 3);
  cache.Give(b.m_pBase, 4);
  cache.ReleaseAll();
}

TEST(BlockCache, ABurstOfOneSizeMakesRoomForTheNextSizeByAge) {
  RecordingPages pages;
  BlockCache cache(pages, 32 * kMiB);
  std::vector<BlockCache::Region> burst;
  for (int i = 0; i < 5; ++i) burst.push_back(cache.Take(6 * kMiB));
  // A made-up clock that rises at each Give, so no two kept regions have the same age.
  std::uint64_t now = 0;
  for (const auto& region : burst) cache.Give(region.m_pBase, ++now);
  EXPECT_EQ(cache.KeptBytes(), 30 * kMiB);
  // Commands of 1 MiB after it: their blocks are kept, the oldest burst blocks go.
  for (int round = 0; round < 3; ++round) {
    const auto a = cache.Take(kMiB);
    const auto b = cache.Take(kMiB);
    cache.Give(a.m_pBase, ++now);
    cache.Give(b.m_pBase, ++now);
  }
  // Sampled after the rounds: if the next Take leaves the count unchanged, its block came from the
  // kept ones.
  const int commits = pages.m_nCommits;
  const auto again = cache.Take(kMiB);
  EXPECT_EQ(pages.m_nCommits, commits) << "a 1 MiB block after the burst came fresh";
  EXPECT_LE(cache.KeptBytes(), 32 * kMiB);
  cache.Give(again.m_pBase, ++now);
  cache.ReleaseAll();
}

TEST(BlockCache, GivesBackWhatWouldPassItsLimitOrItsCount) {
  RecordingPages pages;
  BlockCache cache(pages, 10 * kMiB);
  const auto a = cache.Take(4 * kMiB);
  const auto b = cache.Take(4 * kMiB);
  const auto c = cache.Take(4 * kMiB);
  cache.Give(a.m_pBase, 1);
  cache.Give(b.m_pBase, 2);
  EXPECT_EQ(cache.KeptBytes(), 8 * kMiB);
  cache.Give(c.m_pBase, 3);  // 12 MiB would pass 10: the oldest goes
  EXPECT_EQ(cache.KeptBytes(), 8 * kMiB);
  EXPECT_EQ(pages.m_live.count(a.m_pBase), 0u);
  EXPECT_EQ(pages.m_live.count(c.m_pBase), 1u);

  // A second cache on the same page source, with its own limit and kept regions. Five blocks more
  // than kMaxKept are given back, so the count has to turn five away although each is small.
  BlockCache many(pages, 64 * kMiB);
  std::vector<void*> blocks;
  for (int i = 0; i < BlockCache::kMaxKept + 5; ++i) blocks.push_back(many.Take(64 * kKiB).m_pBase);
  for (std::size_t i = 0; i < blocks.size(); ++i) many.Give(blocks[i], i);
  EXPECT_EQ(many.KeptBytes(), BlockCache::kMaxKept * 64 * kKiB);
  cache.ReleaseAll();
  many.ReleaseAll();
}

TEST(BlockCache, AKeepLimitOfZeroKeepsNothing) {
  RecordingPages pages;
  BlockCache cache(pages, 0);
  const auto a = cache.Take(64 * kKiB);
  cache.Give(a.m_pBase, 1);
  EXPECT_EQ(cache.KeptBytes(), 0u);
  EXPECT_EQ(pages.m_live.count(a.m_pBase), 0u);
}

TEST(BlockCache, RegionsUnusedForTheIdleTimeGoBack) {
  RecordingPages pages;
  BlockCache cache(pages, 32 * kMiB);
  const auto a = cache.Take(kMiB);
  const auto b = cache.Take(2 * kMiB);
  cache.Give(a.m_pBase, 1000);
  cache.Give(b.m_pBase, 2500);
  // The idle time is inclusive: 3000 - 1000 = 2000 sends a back, while b has waited only 500. For
  // b, 4499 gives 1999 and keeps it; 4500 gives 2000 and releases it.
  cache.ReleaseIdle(3000, 2000);  // a was freed 2000 ms before
  EXPECT_EQ(pages.m_live.count(a.m_pBase), 0u);
  EXPECT_EQ(pages.m_live.count(b.m_pBase), 1u);
  EXPECT_EQ(cache.KeptBytes(), 2 * kMiB);
  cache.ReleaseIdle(4499, 2000);
  EXPECT_EQ(cache.KeptBytes(), 2 * kMiB);
  cache.ReleaseIdle(4500, 2000);
  EXPECT_EQ(cache.KeptBytes(), 0u);
}

TEST(BlockCache, RegionsPastTheLargestAreWholePagesAndNeverKept) {
  RecordingPages pages;
  BlockCache cache(pages, 64 * kMiB);
  // One byte past the largest class costs a whole further page of 4 KiB, as no class rounds it.
  const auto big = cache.Take(BlockCache::kLargestClass + 1);
  ASSERT_NE(big.m_pBase, nullptr);
  EXPECT_EQ(big.bytes, BlockCache::kLargestClass + 4 * kKiB);
  EXPECT_EQ(cache.LiveBytes(big.m_pBase), big.bytes);
  cache.Give(big.m_pBase, 1);
  EXPECT_EQ(cache.KeptBytes(), 0u);
  EXPECT_EQ(pages.m_live.count(big.m_pBase), 0u);
  // A size that cannot be rounded up to pages is refused, not wrapped.
  EXPECT_EQ(cache.Take(SIZE_MAX - 100).m_pBase, nullptr);
  // Rounding up adds as much as 4095 bytes. For SIZE_MAX - 100 that sum would wrap round to 3994,
  // and a huge request would look like a tiny one.
  EXPECT_EQ(cache.Take(SIZE_MAX).m_pBase, nullptr);
}

TEST(BlockCache, KnowsEveryLiveRegionAndNoOtherPointer) {
  RecordingPages pages;
  BlockCache cache(pages, 64 * kMiB);
  std::vector<BlockCache::Region> live;
  for (int i = 0; i < 700; ++i) live.push_back(cache.Take(64 * kKiB + static_cast<std::size_t>(i % 7) * 30000));
  // Gives back 234 of the 700 regions, those whose index is a multiple of 3. The other 466 must
  // still be found although entries around them are gone.
  for (std::size_t i = 0; i < live.size(); i += 3) cache.Give(live[i].m_pBase, i);  // holes in the table
  for (std::size_t i = 0; i < live.size(); ++i) {
    // Regions already given back may have gone to the page source, so their addresses are only
    // looked up here, never read through.
    const auto* base = static_cast<const unsigned char*>(live[i].m_pBase);
    EXPECT_EQ(cache.LiveBytes(base), i % 3 == 0 ? 0u : live[i].bytes) << i;
    // Only the exact base counts: an address inside a live region, even 4096 bytes in, is unknown
    // to the cache.
    EXPECT_EQ(cache.LiveBytes(base + 1), 0u);
    EXPECT_EQ(cache.LiveBytes(base + 4096), 0u);
  }
  EXPECT_EQ(cache.LiveBytes(nullptr), 0u);
  for (std::size_t i = 0; i < live.size(); ++i) {
    if (i % 3 != 0) cache.Give(live[i].m_pBase, i);
  }
  cache.ReleaseAll();
}

TEST(BlockCache, AnswersNullWhenTheSystemHasNoPages) {
  RecordingPages pages;
  pages.m_bRefuse = true;
  BlockCache cache(pages, kMiB);
  EXPECT_EQ(cache.Take(64 * kKiB).m_pBase, nullptr);
}

TEST(BlockCacheDeathTest, RefusesAnyRegionThatIsNotLive) {
  RecordingPages pages;
  BlockCache cache(pages, kMiB);
  const auto a = cache.Take(64 * kKiB);
  auto* base = static_cast<unsigned char*>(a.m_pBase);
  EXPECT_FAIL_STOP(cache.Give(base + 4096, 1)) << "inside a region";
  EXPECT_FAIL_STOP(cache.Give(base + 3, 1)) << "unaligned";
  EXPECT_FAIL_STOP(cache.Give(nullptr, 1));
  int foreign = 0;
  EXPECT_FAIL_STOP(cache.Give(&foreign, 1));
  // The one valid Give: the refusals before it must have left the region live. Afterwards it is
  // kept rather than live, so the same pointer is refused as well.
  cache.Give(a.m_pBase, 1);
  EXPECT_FAIL_STOP(cache.Give(a.m_pBase, 2)) << "freed twice";
  cache.ReleaseAll();
}

}  // namespace
