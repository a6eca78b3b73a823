// BlockCache: large heap blocks kept committed across commands.
//
// A command of 64 KiB or more needs a handful of blocks of about its size
// (the intake's copy, the request's strings, the conversion scratch, the
// reply stream) and frees them all when it ends. A heap that hands such
// blocks back to the system at once commits them afresh for the next
// command and pays a page fault for every page touched. The cache keeps
// freed regions in size classes and hands them out again.
//
// Classes: four per doubling, from kSmallestClass to kLargestClass bytes,
// each a whole number of 4 KiB pages. A region larger than kLargestClass is
// never kept. Kept regions add up to at most the limit given at
// construction; a region freed beyond it goes back to the system at once.
//
// The cache hands out whole regions; whoever puts a header in them or
// zeroes them is the caller's business (heap/c_heap_win.cpp). Not locked:
// the caller serializes.
#pragma once

#include <cstddef>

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
  static constexpr std::size_t kSmallestClass = std::size_t{16} << 10;
  static constexpr std::size_t kLargestClass = std::size_t{8} << 20;
  static constexpr int kClassCount = 37;  // 16 KiB .. 8 MiB, four per doubling

  struct Region {
    void* base;          // null when the system had no memory
    std::size_t bytes;   // the class's size, at least what was asked
    bool zeroed;         // fresh from the system, never written
  };

  constexpr BlockCache(PageSource& pages, std::size_t keptLimit)
      : m_pages(pages), m_nKeptLimit(keptLimit), m_nKeptBytes(0), m_aHeads{} {}
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // The class that holds `bytes`: 0 .. kClassCount - 1, or -1 beyond the largest.
  static int ClassOf(std::size_t bytes);
  static std::size_t ClassBytes(int index);

  // A region of at least `bytes` (at most kLargestClass): the most recently
  // kept one of its class, or a fresh one.
  Region Take(std::size_t bytes);
  // Takes back a region that Take handed out, with the size it reported.
  void Give(void* base, std::size_t bytes);
  // Sends every kept region back to the system.
  void ReleaseAll();

  std::size_t KeptBytes() const { return m_nKeptBytes; }
  std::size_t KeptLimit() const { return m_nKeptLimit; }

 private:
  struct FreeRegion {
    FreeRegion* next;
  };

  PageSource& m_pages;
  std::size_t m_nKeptLimit;
  std::size_t m_nKeptBytes;
  FreeRegion* m_aHeads[kClassCount];
};
