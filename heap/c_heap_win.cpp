// The process's C heap: malloc, calloc, realloc, free, _strdup, _wcsdup and
// _msize for everything linked into the executable (our layers, the C++
// runtime's operator new, the MinGW runtime), in place of the CRT DLL's.
//
// Small blocks go to the process heap as they would through the CRT. Blocks
// from 16 KiB up come from a BlockCache: a freed one stays committed and
// serves the next command of about its size, instead of being decommitted
// and committed again (with a page fault per page) every time. At most
// kKeptLimit bytes are kept; blocks past BlockCache::kLargestClass (8 MiB)
// are the system's own regions and go back when freed.
//
// Every block starts with a header that says where it came from; a pointer
// that did not come from here (a block of the CRT DLL's heap, a double
// free) fails its check and ends the process rather than corrupt either
// heap. The executable therefore must import no heap function of the CRT
// (scripts/check-c-heap-imports.sh, run as a test, holds it to that).
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "heap/block_cache.h"
#include "heap/c_heap_stats.h"
#include "platform/fail_stop.h"
#include "platform/win32.h"

namespace {

constexpr std::size_t kKeptLimit = std::size_t{32} << 20;
constexpr std::size_t kPageBytes = 4096;
constexpr std::size_t kHeaderBytes = 16;  // keeps the CRT's alignment of what follows

enum class Source : std::uint32_t { kProcessHeap = 0x50484541, kCache = 0x43414348, kSystem = 0x53595354 };

struct BlockHeader {
  std::size_t usable;  // bytes the caller may use
  Source source;
  std::uint32_t check;
};
static_assert(sizeof(BlockHeader) <= kHeaderBytes);

std::uint32_t CheckOf(const BlockHeader* header, Source source) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(header) >> 4) ^
         static_cast<std::uint32_t>(source) ^ 0x9E3779B9u;
}

class VirtualPages final : public PageSource {
 public:
  constexpr VirtualPages() = default;
  void* Commit(std::size_t bytes) override {
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  }
  void Release(void* region, std::size_t) override { VirtualFree(region, 0, MEM_RELEASE); }
};

constinit VirtualPages g_pages;
constinit BlockCache g_cache(g_pages, kKeptLimit);
// Only this thread runs our code, but a DLL's thread could reach operator new.
constinit SRWLOCK g_lock = SRWLOCK_INIT;

class CacheLock {
 public:
  CacheLock() { AcquireSRWLockExclusive(&g_lock); }
  ~CacheLock() { ReleaseSRWLockExclusive(&g_lock); }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;
};

void* Publish(void* region, std::size_t usable, Source source) {
  auto* header = static_cast<BlockHeader*>(region);
  header->usable = usable;
  header->source = source;
  header->check = CheckOf(header, source);
  return static_cast<BYTE*>(region) + kHeaderBytes;
}

BlockHeader* HeaderOf(void* block) {
  auto* header = reinterpret_cast<BlockHeader*>(static_cast<BYTE*>(block) - kHeaderBytes);
  TOLV_REQUIRE(header->check == CheckOf(header, header->source));
  return header;
}

void* Allocate(std::size_t size, bool zeroed) {
  if (size > SIZE_MAX - kHeaderBytes - kPageBytes) {
    errno = ENOMEM;
    return nullptr;
  }
  const std::size_t region = size + kHeaderBytes;
  void* base = nullptr;
  std::size_t usable = size;
  Source source = Source::kProcessHeap;
  if (region < BlockCache::kSmallestClass) {
    base = HeapAlloc(GetProcessHeap(), zeroed ? HEAP_ZERO_MEMORY : 0, region);
  } else if (region <= BlockCache::kLargestClass) {
    BlockCache::Region taken{};
    {
      const CacheLock lock;
      taken = g_cache.Take(region);
    }
    base = taken.base;
    usable = taken.bytes - kHeaderBytes;
    source = Source::kCache;
    // A kept block still holds its last user's bytes.
    if (base != nullptr && zeroed && !taken.zeroed) std::memset(static_cast<BYTE*>(base) + kHeaderBytes, 0, size);
  } else {
    const std::size_t pages = (region + kPageBytes - 1) / kPageBytes * kPageBytes;
    base = g_pages.Commit(pages);
    usable = pages - kHeaderBytes;
    source = Source::kSystem;
  }
  if (base == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  return Publish(base, usable, source);
}

void Release(void* block) {
  BlockHeader* header = HeaderOf(block);
  const Source source = header->source;
  const std::size_t region = header->usable + kHeaderBytes;
  header->check = 0;  // a second free of the same block fails its check
  if (source == Source::kProcessHeap) {
    HeapFree(GetProcessHeap(), 0, header);
  } else if (source == Source::kCache) {
    const CacheLock lock;
    g_cache.Give(header, region);
  } else {
    TOLV_REQUIRE(source == Source::kSystem);
    g_pages.Release(header, region);
  }
}

void* Reallocate(void* block, std::size_t size) {
  BlockHeader* header = HeaderOf(block);
  if (header->source != Source::kProcessHeap && size <= header->usable) return block;
  if (header->source == Source::kProcessHeap && size + kHeaderBytes < BlockCache::kSmallestClass) {
    void* moved = HeapReAlloc(GetProcessHeap(), 0, header, size + kHeaderBytes);
    if (moved == nullptr) {
      errno = ENOMEM;
      return nullptr;  // the old block stays the caller's
    }
    return Publish(moved, size, Source::kProcessHeap);
  }
  void* grown = Allocate(size, false);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, block, header->usable < size ? header->usable : size);
  Release(block);
  return grown;
}

}  // namespace

// The names the linker sees: callers compiled against the CRT's headers call
// some of these through an import slot (__imp_<name>), which is defined here
// too, so that the CRT's import library is never asked for any of them.
#define TOLV_STRINGIFY2(x) #x
#define TOLV_STRINGIFY(x) TOLV_STRINGIFY2(x)
#define TOLV_LINK_NAME(name) TOLV_STRINGIFY(__USER_LABEL_PREFIX__) name
#define TOLV_IMPORT_SLOT(name)                                                                    \
  extern "C" decltype(&Tolv_##name) TolvImportSlot_##name __asm__("__imp_" TOLV_LINK_NAME(#name)); \
  decltype(&Tolv_##name) TolvImportSlot_##name = &Tolv_##name

namespace {

void* Tolv_malloc(std::size_t size) { return Allocate(size, false); }

void* Tolv_calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return Allocate(count * size, true);
}

void Tolv_free(void* block) {
  if (block != nullptr) Release(block);
}

// As the CRT's: a null block is malloc, a size of 0 frees and answers null.
void* Tolv_realloc(void* block, std::size_t size) {
  if (block == nullptr) return Allocate(size, false);
  if (size == 0) {
    Release(block);
    return nullptr;
  }
  return Reallocate(block, size);
}

std::size_t Tolv__msize(void* block) { return HeaderOf(block)->usable; }

char* Tolv__strdup(const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t bytes = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(Allocate(bytes, false));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

wchar_t* Tolv__wcsdup(const wchar_t* text) {
  if (text == nullptr) return nullptr;
  const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(Allocate(bytes, false));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

// The POSIX names, which the threads library uses.
char* Tolv_strdup(const char* text) { return Tolv__strdup(text); }
wchar_t* Tolv_wcsdup(const wchar_t* text) { return Tolv__wcsdup(text); }

}  // namespace

extern "C" {
void* malloc(std::size_t size) { return Tolv_malloc(size); }
void* calloc(std::size_t count, std::size_t size) { return Tolv_calloc(count, size); }
void free(void* block) { Tolv_free(block); }
void* realloc(void* block, std::size_t size) { return Tolv_realloc(block, size); }
// Declared as imports by the CRT's headers: defined under their link names.
std::size_t TolvMsize(void* block) __asm__(TOLV_LINK_NAME("_msize"));
std::size_t TolvMsize(void* block) { return Tolv__msize(block); }
char* TolvStrdup(const char* text) __asm__(TOLV_LINK_NAME("_strdup"));
char* TolvStrdup(const char* text) { return Tolv__strdup(text); }
wchar_t* TolvWcsdup(const wchar_t* text) __asm__(TOLV_LINK_NAME("_wcsdup"));
wchar_t* TolvWcsdup(const wchar_t* text) { return Tolv__wcsdup(text); }
char* TolvPosixStrdup(const char* text) __asm__(TOLV_LINK_NAME("strdup"));
char* TolvPosixStrdup(const char* text) { return Tolv_strdup(text); }
wchar_t* TolvPosixWcsdup(const wchar_t* text) __asm__(TOLV_LINK_NAME("wcsdup"));
wchar_t* TolvPosixWcsdup(const wchar_t* text) { return Tolv_wcsdup(text); }
}  // extern "C"

TOLV_IMPORT_SLOT(malloc);
TOLV_IMPORT_SLOT(calloc);
TOLV_IMPORT_SLOT(free);
TOLV_IMPORT_SLOT(realloc);
TOLV_IMPORT_SLOT(_msize);
TOLV_IMPORT_SLOT(_strdup);
TOLV_IMPORT_SLOT(_wcsdup);
TOLV_IMPORT_SLOT(strdup);
TOLV_IMPORT_SLOT(wcsdup);

std::size_t CHeapKeptBytes() {
  const CacheLock lock;
  return g_cache.KeptBytes();
}

std::size_t CHeapKeptLimit() { return kKeptLimit; }
