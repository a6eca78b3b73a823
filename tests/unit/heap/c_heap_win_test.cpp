// The process's C heap (heap/c_heap_win.cpp), which this whole test binary
// runs on: large blocks are kept and handed out again, and what a kept
// block held never shows through where the C heap promises zeros or a
// block's old contents.
#include <gtest/gtest.h>

#include <direct.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "heap/c_heap_idle.h"
#include "heap/c_heap_stats.h"
#include "platform/win32.h"
#include "tests/support/fail_stop_test.h"

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

bool AllBytesAre(const void* block, std::size_t bytes, unsigned char value) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i) {
    if (p[i] != value) return false;
  }
  return true;
}

// A block of `bytes` filled with `value`, then freed: it is kept (it is the
// newest of its class), so the next block of its size is this one.
void* FreeDirtyBlock(std::size_t bytes, unsigned char value) {
  void* block = std::malloc(bytes);
  EXPECT_NE(block, nullptr);
  std::memset(block, value, bytes);
  asm volatile("" : : "r"(block) : "memory");  // the bytes are written before the free
  std::free(block);
  return block;
}

TEST(CHeap, ALargeFreedBlockIsHandedOutAgainAndCallocZeroesIt) {
  for (const std::size_t bytes : {64 * kKiB, 200 * kKiB, kMiB, 2 * kMiB + 3}) {
    SCOPED_TRACE(bytes);
    void* dirty = FreeDirtyBlock(bytes, 0xAB);
    void* reused = std::malloc(bytes);
    EXPECT_EQ(reused, dirty) << "the kept block should serve the next block of its size";
    std::free(reused);

    dirty = FreeDirtyBlock(bytes, 0xCD);
    void* zeroed = std::calloc(bytes, 1);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(zeroed, dirty);
    EXPECT_TRUE(AllBytesAre(zeroed, bytes, 0)) << "calloc handed out a kept block's old bytes";
    std::free(zeroed);
  }
}

TEST(CHeap, ReallocKeepsExactlyTheOldContentsWhereverTheBlockGoes) {
  struct Case {
    const char* name;
    std::size_t from, to;
  } cases[] = {
      {"small to small", 100, 3000},
      {"small to large", 4000, 300 * kKiB},
      {"large, within its class", 64 * kKiB + 1, 64 * kKiB + 13},
      {"large to larger", 64 * kKiB, 1 * kMiB},
      {"large to small", 256 * kKiB, 100},
      {"large to past the largest class", 5 * kMiB, 9 * kMiB},
      {"past the largest class to small", 9 * kMiB, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Dirty kept blocks of the target's size first: whatever they held must not show.
    FreeDirtyBlock(c.to, 0xEE);
    auto* block = static_cast<unsigned char*>(std::malloc(c.from));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < c.from; ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
    block = static_cast<unsigned char*>(std::realloc(block, c.to));
    ASSERT_NE(block, nullptr);
    const std::size_t kept = c.from < c.to ? c.from : c.to;
    bool same = true;
    for (std::size_t i = 0; i < kept && same; ++i) same = block[i] == static_cast<unsigned char>(i * 7 + 1);
    EXPECT_TRUE(same);
    std::memset(block, 0x11, c.to);  // the whole new size is usable
    std::free(block);
  }
}

TEST(CHeap, APowerOfTwoBlockHasExactlyItsSize) {
  if (std::getenv("TOLV_HEAP_KEEP_NOTHING") != nullptr) GTEST_SKIP() << "the small heap rounds as it likes";
  for (const std::size_t bytes : {64 * kKiB, 128 * kKiB, kMiB, 4 * kMiB}) {
    void* block = std::malloc(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(_msize(block), bytes);
    std::free(block);
  }
}

TEST(CHeap, ASizeThatWouldWrapIsRefusedAndTheOldBlockStays) {
  // Through a volatile, so that the compiler does not refuse the sizes itself.
  for (const std::size_t from : {std::size_t{100}, 100 * kKiB, 9 * kMiB}) {
    SCOPED_TRACE(from);
    auto* block = static_cast<unsigned char*>(std::malloc(from));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x3C, from);
    for (const std::size_t less : {0, 1, 8, 15, 16, 4095, 4096}) {
      volatile std::size_t huge = SIZE_MAX - less;
      errno = 0;
      EXPECT_EQ(std::realloc(block, huge), nullptr) << less;
      EXPECT_EQ(errno, ENOMEM);
      EXPECT_EQ(std::malloc(huge), nullptr) << less;
    }
    EXPECT_GE(_msize(block), from);
    EXPECT_TRUE(AllBytesAre(block, from, 0x3C));
    std::free(block);
  }
}

TEST(CHeap, KeepsNothingWhenTheSwitchSaysSo) {
  if (std::getenv("TOLV_HEAP_KEEP_NOTHING") == nullptr) GTEST_SKIP() << "run by c_heap_tests_keep_nothing";
  for (const std::size_t bytes : {64 * kKiB, kMiB, 9 * kMiB}) FreeDirtyBlock(bytes, 0x77);
  EXPECT_EQ(CHeapKeptBytes(), 0u);
  // Every block, the large ones too, is a block of one of the system's heaps.
  auto* block = static_cast<unsigned char*>(std::malloc(kMiB));
  HANDLE heaps[64] = {};
  const DWORD count = GetProcessHeaps(64, heaps);
  bool validated = false;
  for (DWORD i = 0; i < count && i < 64 && !validated; ++i) {
    validated = HeapValidate(heaps[i], 0, block - 16) != FALSE;
  }
  EXPECT_TRUE(validated);
  std::free(block);
}

TEST(CHeap, KeepsNoMoreThanItsLimit) {
  std::vector<void*> blocks;
  const std::size_t count = CHeapKeptLimit() / (4 * kMiB) + 4;
  for (std::size_t i = 0; i < count; ++i) {
    blocks.push_back(std::malloc(4 * kMiB));
    ASSERT_NE(blocks.back(), nullptr);
    std::memset(blocks.back(), 0x5A, 4 * kMiB);
  }
  for (void* block : blocks) std::free(block);
  EXPECT_LE(CHeapKeptBytes(), CHeapKeptLimit());
  EXPECT_GT(CHeapKeptBytes(), CHeapKeptLimit() / 2) << "freed blocks up to the limit should be kept";
}

TEST(CHeap, KeptBlocksGoBackOnTheIdleReleaseOnceUnusedForAWhile) {
  if (std::getenv("TOLV_HEAP_KEEP_NOTHING") != nullptr) GTEST_SKIP() << "nothing is kept";
  FreeDirtyBlock(kMiB, 0x42);
  ASSERT_GT(CHeapKeptBytes(), 0u);
  // Freshly freed: the next command may want it.
  CHeapReleaseIdle();
  EXPECT_GT(CHeapKeptBytes(), 0u) << "a block freed just now was handed back";
  // The idle time is two seconds; no call of the heap meanwhile, and no
  // thread of its own: the block stays until the release is called.
  Sleep(2500);
  EXPECT_GT(CHeapKeptBytes(), 0u) << "the heap handed back a block by itself";
  CHeapReleaseIdle();
  EXPECT_EQ(CHeapKeptBytes(), 0u) << "a block unused for 2.5 s stayed kept";
}

TEST(CHeap, DuplicatesAreItsOwnBlocks) {
  char* narrow = _strdup("gateway");
  wchar_t* wide = _wcsdup(L"gateway");
  char* posix = strdup("gateway");
  ASSERT_NE(narrow, nullptr);
  ASSERT_NE(wide, nullptr);
  ASSERT_NE(posix, nullptr);
  EXPECT_STREQ(narrow, "gateway");
  EXPECT_STREQ(wide, L"gateway");
  EXPECT_STREQ(posix, "gateway");
  EXPECT_GE(_msize(narrow), 8u);
  std::free(narrow);  // a block of the CRT DLL's heap would fail its check here
  std::free(wide);
  std::free(posix);
  EXPECT_EQ(_strdup(nullptr), nullptr);
}

TEST(CHeap, TheWorkingDirectoryComesInItsOwnBlockOrTheCallersBuffer) {
  wchar_t* wide = _wgetcwd(nullptr, 0);
  char* narrow = _getcwd(nullptr, 0);
  ASSERT_NE(wide, nullptr);
  ASSERT_NE(narrow, nullptr);
  wchar_t expected[MAX_PATH] = {};
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, expected), 0u);
  EXPECT_STREQ(wide, expected);
  EXPECT_EQ(std::strlen(narrow), std::wcslen(expected));
  wchar_t* roomy = _wgetcwd(nullptr, 1000);
  ASSERT_NE(roomy, nullptr);
  EXPECT_GE(_msize(roomy), 1000 * sizeof(wchar_t)) << "at least the size asked for";
  std::free(wide);  // a block of the CRT DLL's heap would fail its check here
  std::free(narrow);
  std::free(roomy);
  wchar_t small[2] = {};
  errno = 0;
  EXPECT_EQ(_wgetcwd(small, 2), nullptr);
  EXPECT_EQ(errno, ERANGE);
  wchar_t buffer[MAX_PATH] = {};
  EXPECT_EQ(_wgetcwd(buffer, MAX_PATH), buffer);
  EXPECT_STREQ(buffer, expected);
}

TEST(CHeap, EdgeSizesAnswerAsTheCrtDoes) {
  void* a = std::malloc(0);
  void* b = std::malloc(0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  std::free(a);
  std::free(b);
  void* block = std::malloc(64 * kKiB);
  EXPECT_EQ(std::realloc(block, 0), nullptr) << "realloc to 0 frees";
  // Through a volatile, so that the compiler does not refuse the sizes itself.
  volatile std::size_t huge = SIZE_MAX - 8;
  errno = 0;
  EXPECT_EQ(std::calloc(huge / 2, 4), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  errno = 0;
  EXPECT_EQ(std::malloc(huge), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  std::free(nullptr);
}

TEST(CHeapDeathTest, AForeignOrTwiceFreedBlockEndsTheProcess) {
  EXPECT_FAIL_STOP({
    volatile std::uintptr_t foreign =
        reinterpret_cast<std::uintptr_t>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 256)) + 16;
    std::free(reinterpret_cast<void*>(foreign));
  });
  // Pages of their own, with nothing mapped before them: nothing may be read there.
  for (const std::size_t offset : {0, 1, 8, 16, 4096}) {
    EXPECT_FAIL_STOP({
      auto* pages = static_cast<unsigned char*>(
          VirtualAlloc(nullptr, 65536, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
      void* volatile foreign = pages + offset;
      std::free(foreign);
    }) << offset;
  }
  for (const std::size_t bytes : {std::size_t{100}, 100 * kKiB, 9 * kMiB}) {
    EXPECT_FAIL_STOP({
      void* volatile block = std::malloc(bytes);  // volatile: the pair is not optimised away
      std::free(block);
      std::free(block);
    }) << bytes;
    for (const std::size_t offset : {1, 3, 8, 16, 4096}) {
      EXPECT_FAIL_STOP({
        auto* block = static_cast<unsigned char*>(std::malloc(bytes + 8192));
        void* volatile inside = block + offset;
        std::free(inside);
      }) << bytes + offset;
    }
  }
}

TEST(CHeapDeathTest, ADamagedHeaderEndsTheProcessWhicheverFieldItHits) {
  // The header is the 16 bytes before a small block: size, source, check.
  for (const int field : {0, 1, 2}) {
    for (const int op : {0, 1, 2}) {
      EXPECT_FAIL_STOP({
        auto* block = static_cast<unsigned char*>(std::malloc(200));
        auto* header = reinterpret_cast<std::uint32_t*>(block - 16);
        constexpr int kSizeWords = sizeof(std::size_t) / 4;
        const int word = field == 0 ? 0 : kSizeWords + field - 1;
        header[word] ^= 0x10;
        asm volatile("" : : "r"(header) : "memory");
        if (op == 0) std::free(block);
        if (op == 1) (void)!std::realloc(block, 400);
        if (op == 2) (void)!_msize(block);
      }) << field * 10 + op;  // tens: the field, units: the operation
    }
  }
}

}  // namespace
