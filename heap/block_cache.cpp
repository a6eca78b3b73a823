#include "heap/block_cache.h"

#include <bit>
#include <cstdint>

#include "platform/fail_stop.h"

namespace {

constexpr int kSmallestShift = 16;  // kSmallestClass is 2^16
constexpr int kStepsPerDoubling = 4;
constexpr std::size_t kFirstTableSlots = 256;

std::size_t HashOf(std::uintptr_t base, std::size_t slots) {
  // Regions are page-aligned: the low bits say nothing.
  const std::uint64_t key = static_cast<std::uint64_t>(base >> 12) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(key >> 17) & (slots - 1);
}

}  // namespace

int BlockCache::ClassOf(std::size_t bytes) {
  if (bytes <= kSmallestClass) return 0;
  if (bytes > kLargestClass) return -1;
  // 2^d < bytes <= 2^(d+1); the classes above 2^d are 2^d + q * 2^(d-2), q = 1..4.
  const int d = static_cast<int>(std::bit_width(bytes - 1)) - 1;
  const std::size_t step = std::size_t{1} << (d - 2);
  const auto q = static_cast<int>((bytes - (std::size_t{1} << d) + step - 1) / step);
  return (d - kSmallestShift) * kStepsPerDoubling + q;
}

std::size_t BlockCache::ClassBytes(int index) {
  TOLV_REQUIRE(index >= 0 && index < kClassCount);
  if (index == 0) return kSmallestClass;
  const int d = kSmallestShift + (index - 1) / kStepsPerDoubling;
  const auto q = static_cast<std::size_t>((index - 1) % kStepsPerDoubling + 1);
  return (std::size_t{kStepsPerDoubling} + q) << (d - 2);
}

BlockCache::Region BlockCache::Take(std::size_t bytes) {
  const int index = ClassOf(bytes);
  std::size_t size = 0;
  if (index >= 0) {
    size = ClassBytes(index);
    // The newest of its class: the one most likely still in the caches.
    int newest = -1;
    for (int slot = 0; slot < m_nKept; ++slot) {
      if (m_aKept[slot].m_nBytes == size && (newest < 0 || m_aKept[slot].m_nFreedAt >= m_aKept[newest].m_nFreedAt)) {
        newest = slot;
      }
    }
    if (newest >= 0) {
      void* base = m_aKept[newest].m_pBase;
      DropKept(newest);
      if (!Record(base, size)) {
        m_pages.Release(base, size);
        return {nullptr, size, false};
      }
      return {base, size, false};
    }
  } else {
    if (bytes > SIZE_MAX - (kPageBytes - 1)) return {nullptr, 0, false};
    size = (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
  }
  void* base = m_pages.Commit(size);
  if (base == nullptr) return {nullptr, size, false};
  if (!Record(base, size)) {
    m_pages.Release(base, size);
    return {nullptr, size, false};
  }
  return {base, size, true};
}

std::size_t BlockCache::LiveBytes(const void* base) const {
  const auto key = reinterpret_cast<std::uintptr_t>(base);
  if (key == 0 || m_nLiveSlots == 0) return 0;
  const std::size_t slot = Find(key);
  return slot < m_nLiveSlots ? m_pLive[slot].m_nBytes : 0;
}

void BlockCache::Give(void* base, std::uint64_t now) {
  const auto key = reinterpret_cast<std::uintptr_t>(base);
  TOLV_REQUIRE(key != 0 && m_nLiveSlots != 0);
  const std::size_t slot = Find(key);
  TOLV_REQUIRE(slot < m_nLiveSlots);  // not a live region: foreign, or freed before
  const std::size_t bytes = m_pLive[slot].m_nBytes;
  Forget(slot);
  if (ClassOf(bytes) < 0 || bytes > m_nKeptLimit) {
    m_pages.Release(base, bytes);
    return;
  }
  // Room by age: the least recently freed go first, whatever their class.
  while (m_nKept == kMaxKept || bytes > m_nKeptLimit - m_nKeptBytes) {
    const int oldest = OldestKept();
    void* old = m_aKept[oldest].m_pBase;
    const std::size_t oldBytes = m_aKept[oldest].m_nBytes;
    DropKept(oldest);
    m_pages.Release(old, oldBytes);
  }
  m_aKept[m_nKept++] = {base, bytes, now};
  m_nKeptBytes += bytes;
}

void BlockCache::ReleaseIdle(std::uint64_t now, std::uint64_t idleMs) {
  for (int slot = m_nKept - 1; slot >= 0; --slot) {
    const Kept kept = m_aKept[slot];
    if (now - kept.m_nFreedAt < idleMs && now >= kept.m_nFreedAt) continue;
    DropKept(slot);
    m_pages.Release(kept.m_pBase, kept.m_nBytes);
  }
}

void BlockCache::DropKept(int slot) {
  m_nKeptBytes -= m_aKept[slot].m_nBytes;
  m_aKept[slot] = m_aKept[--m_nKept];
  m_aKept[m_nKept] = {};
}

int BlockCache::OldestKept() const {
  TOLV_REQUIRE(m_nKept > 0);
  int oldest = 0;
  for (int slot = 1; slot < m_nKept; ++slot) {
    if (m_aKept[slot].m_nFreedAt < m_aKept[oldest].m_nFreedAt) oldest = slot;
  }
  return oldest;
}

bool BlockCache::Record(void* base, std::size_t bytes) {
  if ((m_nLiveCount + 1) * 2 > m_nLiveSlots && !GrowTable()) return false;
  const auto key = reinterpret_cast<std::uintptr_t>(base);
  std::size_t slot = HashOf(key, m_nLiveSlots);
  while (m_pLive[slot].m_nBase != 0) {
    TOLV_REQUIRE(m_pLive[slot].m_nBase != key);  // the system handed out a live region again
    slot = (slot + 1) & (m_nLiveSlots - 1);
  }
  m_pLive[slot] = {key, bytes};
  ++m_nLiveCount;
  return true;
}

// The slot of `base`, or m_nLiveSlots when it is not live.
std::size_t BlockCache::Find(std::uintptr_t base) const {
  for (std::size_t slot = HashOf(base, m_nLiveSlots);; slot = (slot + 1) & (m_nLiveSlots - 1)) {
    if (m_pLive[slot].m_nBase == base) return slot;
    if (m_pLive[slot].m_nBase == 0) return m_nLiveSlots;
  }
}

// Empties a slot and moves back the entries after it that probed past it,
// so that every entry stays reachable from its hash without tombstones.
void BlockCache::Forget(std::size_t slot) {
  const std::size_t mask = m_nLiveSlots - 1;
  std::size_t hole = slot;
  for (std::size_t next = (hole + 1) & mask; m_pLive[next].m_nBase != 0; next = (next + 1) & mask) {
    const std::size_t home = HashOf(m_pLive[next].m_nBase, m_nLiveSlots);
    // The entry may fill the hole when its home does not lie in (hole, next].
    const bool homeAfterHole = ((next - home) & mask) < ((next - hole) & mask);
    if (homeAfterHole) continue;
    m_pLive[hole] = m_pLive[next];
    hole = next;
  }
  m_pLive[hole] = {};
  --m_nLiveCount;
}

bool BlockCache::GrowTable() {
  const std::size_t slots = m_nLiveSlots == 0 ? kFirstTableSlots : m_nLiveSlots * 2;
  if (slots > SIZE_MAX / sizeof(Live)) return false;
  auto* table = static_cast<Live*>(m_pages.Commit(slots * sizeof(Live)));
  if (table == nullptr) return false;
  Live* const old = m_pLive;
  const std::size_t oldSlots = m_nLiveSlots;
  m_pLive = table;
  m_nLiveSlots = slots;
  m_nLiveCount = 0;
  for (std::size_t i = 0; i < oldSlots; ++i) {
    if (old[i].m_nBase == 0) continue;
    std::size_t slot = HashOf(old[i].m_nBase, slots);
    while (m_pLive[slot].m_nBase != 0) slot = (slot + 1) & (slots - 1);
    m_pLive[slot] = old[i];
    ++m_nLiveCount;
  }
  if (old != nullptr) m_pages.Release(old, oldSlots * sizeof(Live));
  return true;
}
