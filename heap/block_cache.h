// BlockCache: the large heap blocks, each a region of whole pages of its
// own, kept committed across commands.
//
// A command of 64 KiB or more needs a handful of blocks of about its size
// (the intake's copy, the request's strings, the conversion scratch, the
// reply stream) and frees them all when it ends. A heap that hands such
// blocks back to the system at once commits them afresh for the next
// command and pays a page fault for every page touched. The cache keeps
// freed regions in size classes and hands them out again.
//
// Classes: four per doubling, from kSmallestClass (64 KiB, so that no
// region holds more address space than the system's 64 KiB reservation
// unit needs) to kLargestClass bytes; a power of two is a class of its own.
// A larger region is the system's exactly (whole pages) and never kept.
//
// Bounded: kept regions add up to at most the limit given at construction
// and number at most kMaxKept; a region freed beyond either makes room by
// sending the least recently freed back to the system, so a burst of one
// size does not keep later commands of another on fresh pages. A region
// kept longer than the idle time given to ReleaseIdle goes back too.
//
// Every region handed out is recorded, outside the regions themselves, so
// a pointer can be asked about without reading it (LiveBytes), and a
// region given back that is not live (foreign, freed twice, of any
// alignment) ends the process. Nothing is stored inside a kept region.
// Not locked: the caller serializes.
#pragma once

#include <cstddef>
#include <cstdint>

// Where regions come from and go back to: committed, zeroed, page-aligned
// memory of the system's (VirtualAlloc on Windows).
class PageSource {
 public:
  // A fresh zeroed region of `bytes`, or null.
  virtual void* Commit(std::size_t bytes) = 0;
  virtual void Release(void* region, std::size_t bytes) = 0;

 protected:
  constexpr PageSource() = default;
  ~PageSource() = default;
};

class BlockCache {
 public:
  static constexpr std::size_t kPageBytes = 4096;
  static constexpr std::size_t kSmallestClass = std::size_t{64} << 10;
  static constexpr std::size_t kLargestClass = std::size_t{8} << 20;
  static constexpr int kClassCount = 29;  // 64 KiB .. 8 MiB, four per doubling
  static constexpr int kMaxKept = 128;

  struct Region {
    void* m_pBase;       // null when the system had no memory
    std::size_t bytes;   // the class's size (or whole pages), at least what was asked
    bool m_bZeroed;      // fresh from the system, never written
  };

  constexpr BlockCache(PageSource& pages, std::size_t keptLimit) : m_pages(pages), m_nKeptLimit(keptLimit) {}
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // The class that holds `bytes`: 0 .. kClassCount - 1, or -1 beyond the largest.
  static int ClassOf(std::size_t bytes);
  static std::size_t ClassBytes(int index);

  // A region of at least `bytes` (at least kSmallestClass): up to
  // kLargestClass the most recently kept one of its class, else a fresh
  // one; null when the system has none or the size cannot be rounded up.
  Region Take(std::size_t bytes);
  // The size Take reported for a live region at `base`; 0 for any other pointer.
  std::size_t LiveBytes(const void* base) const;
  // Takes back a live region, freed at `now` (any clock in milliseconds, the
  // same as ReleaseIdle's); anything else ends the process.
  void Give(void* base, std::uint64_t now);
  // Sends back every kept region freed more than `idleMs` before `now`.
  void ReleaseIdle(std::uint64_t now, std::uint64_t idleMs);
  // Sends every kept region back to the system.
  void ReleaseAll() { ReleaseIdle(UINT64_MAX, 0); }

  std::size_t KeptBytes() const { return m_nKeptBytes; }
  std::size_t KeptLimit() const { return m_nKeptLimit; }

 private:
  struct Kept {
    void* m_pBase;
    std::size_t m_nBytes;
    std::uint64_t m_nFreedAt;
  };
  struct Live {
    std::uintptr_t m_nBase;  // 0: an empty slot
    std::size_t m_nBytes;
  };

  void DropKept(int slot);
  int OldestKept() const;
  bool Record(void* base, std::size_t bytes);
  std::size_t Find(std::uintptr_t base) const;
  void Forget(std::size_t slot);
  bool GrowTable();

  PageSource& m_pages;
  std::size_t m_nKeptLimit;
  std::size_t m_nKeptBytes = 0;
  int m_nKept = 0;
  Kept m_aKept[kMaxKept] = {};
  // The live regions: open addressing, linear probing, a power-of-two
  // size, at most half full; its pages come from m_pages.
  Live* m_pLive = nullptr;
  std::size_t m_nLiveSlots = 0;
  std::size_t m_nLiveCount = 0;
};
