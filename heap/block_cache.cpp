#include "heap/block_cache.h"

#include <bit>

#include "platform/fail_stop.h"

namespace {

constexpr int kSmallestShift = 14;  // kSmallestClass is 2^14
constexpr int kStepsPerDoubling = 4;

}  // namespace

int BlockCache::ClassOf(std::size_t bytes) {
  if (bytes <= kSmallestClass) return 0;
  if (bytes > kLargestClass) return -1;
  // 2^d < bytes <= 2^(d+1); the classes between are 2^d + q * 2^(d-2), q = 1..4.
  const int d = static_cast<int>(std::bit_width(bytes - 1)) - 1;
  const std::size_t step = std::size_t{1} << (d - 2);
  const auto q = static_cast<int>((bytes - (std::size_t{1} << d) + step - 1) / step);
  return (d - kSmallestShift) * kStepsPerDoubling + q;
}

std::size_t BlockCache::ClassBytes(int index) {
  TOLV_REQUIRE(index >= 0 && index < kClassCount);
  const int d = kSmallestShift + index / kStepsPerDoubling;
  const auto q = static_cast<std::size_t>(index % kStepsPerDoubling);
  return (std::size_t{kStepsPerDoubling} + q) << (d - 2);
}

BlockCache::Region BlockCache::Take(std::size_t bytes) {
  const int index = ClassOf(bytes);
  TOLV_REQUIRE(index >= 0);
  const std::size_t size = ClassBytes(index);
  if (FreeRegion* kept = m_aHeads[index]; kept != nullptr) {
    m_aHeads[index] = kept->next;
    m_nKeptBytes -= size;
    return {kept, size, false};
  }
  return {m_pages.Commit(size), size, true};
}

void BlockCache::Give(void* base, std::size_t bytes) {
  TOLV_REQUIRE(base != nullptr);
  const int index = ClassOf(bytes);
  // Only what Take handed out comes back: its size is a class's exactly.
  TOLV_REQUIRE(index >= 0 && ClassBytes(index) == bytes);
  if (bytes > m_nKeptLimit - m_nKeptBytes) {
    m_pages.Release(base, bytes);
    return;
  }
  auto* region = static_cast<FreeRegion*>(base);
  region->next = m_aHeads[index];
  m_aHeads[index] = region;
  m_nKeptBytes += bytes;
}

void BlockCache::ReleaseAll() {
  for (int index = 0; index < kClassCount; ++index) {
    while (FreeRegion* kept = m_aHeads[index]) {
      m_aHeads[index] = kept->next;
      m_pages.Release(kept, ClassBytes(index));
    }
  }
  m_nKeptBytes = 0;
}
