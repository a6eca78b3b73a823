// The process's C heap: malloc, calloc, realloc, free, _strdup, _wcsdup,
// _msize, _getcwd and _wgetcwd for everything linked into the executable
// (our layers, the C++ runtime's operator new, the MinGW runtime), in place
// of the CRT DLL's.
//
// Small blocks (below BlockCache::kSmallestClass, 64 KiB) come from a heap
// of our own, each behind a header that says its size, checked with a key
// over its address, size and source. Blocks from 64 KiB up are a
// BlockCache's regions, without a header: a freed one stays committed and
// serves the next command of about its size, instead of being decommitted
// and committed again (with a page fault per page) every time. At most
// kKeptLimit bytes are kept, the least recently freed go first, and what
// lay unused for kIdleMs goes back to the system at the next call of the
// heap or, with no call, when the process's loop calls CHeapReleaseIdle on
// its tick: the heap has no thread or timer of its own.
//
// A pointer that did not come from here (a block of the CRT DLL's heap, a
// double free, any alignment) or a block whose header was damaged ends the
// process rather than corrupt either heap, and nothing is read to find out
// that is not ours: a large block is looked up by its address, a small one
// validated by its heap before its header is read. The executable
// therefore must import no CRT function that hands out memory to be freed
// (scripts/check-c-heap-imports.sh, run as a test, holds it to that).
//
// TOLV_HEAP_KEEP_NOTHING=1 in the environment at start keeps nothing: every
// block, whatever its size, is a block of the small heap, freed at once, so
// the system's own heap checks see every one.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "heap/block_cache.h"
#include "heap/c_heap_idle.h"
#include "heap/c_heap_stats.h"
#include "platform/fail_stop.h"
#include "platform/win32.h"

namespace {

constexpr std::size_t kKeptLimit = std::size_t{8} << 20;
constexpr ULONGLONG kIdleMs = 2000;
// What the small heap hands out is aligned to this; so is every block of ours.
constexpr std::uintptr_t kAlignment = 2 * sizeof(void*);
constexpr std::size_t kHeaderBytes = 16;  // keeps the heap's alignment of what follows

constexpr std::uint32_t kSmallSource = 0x534D414C;

struct BlockHeader {
  std::size_t usable;  // bytes the caller may use
  std::uint32_t source;
  std::uint32_t check;
};
static_assert(sizeof(BlockHeader) <= kHeaderBytes);

// A damaged field, any of them, fails the check.
std::uint32_t CheckOf(const BlockHeader* header) {
  std::uint64_t key = reinterpret_cast<std::uintptr_t>(header);
  key = (key ^ static_cast<std::uint64_t>(header->usable)) * 0x9E3779B97F4A7C15ull;
  key = (key ^ header->source) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<std::uint32_t>(key >> 32) ^ static_cast<std::uint32_t>(key);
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

// What the first call sets up: the small heap and the switch.
struct Setup {
  HANDLE smallHeap;
  bool keepNothing;
};
constinit Setup g_setup{};
constinit INIT_ONCE g_setupOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK DoSetup(PINIT_ONCE, PVOID, PVOID*) {
  g_setup.smallHeap = HeapCreate(0, 0, 0);
  WCHAR value[4] = {};
  const DWORD n = GetEnvironmentVariableW(L"TOLV_HEAP_KEEP_NOTHING", value, 4);
  g_setup.keepNothing = n == 1 && value[0] == L'1';
  return g_setup.smallHeap != nullptr;
}

const Setup& Ready() {
  TOLV_REQUIRE(InitOnceExecuteOnce(&g_setupOnce, &DoSetup, nullptr, nullptr) != FALSE);
  return g_setup;
}

void* SmallBlock(const Setup& setup, std::size_t size, bool zeroed) {
  if (size > SIZE_MAX - kHeaderBytes) return nullptr;
  void* region = HeapAlloc(setup.smallHeap, zeroed ? HEAP_ZERO_MEMORY : 0, size + kHeaderBytes);
  if (region == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(region);
  header->usable = size;
  header->source = kSmallSource;
  header->check = CheckOf(header);
  return static_cast<BYTE*>(region) + kHeaderBytes;
}

bool KeepsLarge(const Setup& setup, std::size_t size) {
  return !setup.keepNothing && size >= BlockCache::kSmallestClass;
}

void* Allocate(std::size_t size, bool zeroed) {
  const Setup& setup = Ready();
  void* block = nullptr;
  if (KeepsLarge(setup, size)) {
    BlockCache::Region taken{};
    {
      const CacheLock lock;
      g_cache.ReleaseIdle(GetTickCount64(), kIdleMs);
      taken = g_cache.Take(size);
    }
    block = taken.m_pBase;
    // A kept block still holds its last user's bytes.
    if (block != nullptr && zeroed && !taken.m_bZeroed) std::memset(block, 0, size);
  } else {
    block = SmallBlock(setup, size, zeroed);
  }
  if (block == nullptr) errno = ENOMEM;
  return block;
}

// The header of a small block of ours; anything else ends the process. No
// byte is read before the small heap has said that the block is its own.
BlockHeader* SmallHeaderOf(const Setup& setup, void* block) {
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  TOLV_REQUIRE(address % kAlignment == 0 && address >= kHeaderBytes);
  auto* header = reinterpret_cast<BlockHeader*>(address - kHeaderBytes);
  TOLV_REQUIRE(HeapValidate(setup.smallHeap, 0, header) != FALSE);
  TOLV_REQUIRE(header->source == kSmallSource && header->check == CheckOf(header));
  const SIZE_T held = HeapSize(setup.smallHeap, 0, header);
  TOLV_REQUIRE(held != static_cast<SIZE_T>(-1) && held >= kHeaderBytes && header->usable <= held - kHeaderBytes);
  return header;
}

// The usable size of a block of ours, 0 when it is not a large one.
std::size_t LargeBytes(void* block) {
  const CacheLock lock;
  return g_cache.LiveBytes(block);
}

void Release(void* block) {
  const Setup& setup = Ready();
  if (LargeBytes(block) != 0) {
    const CacheLock lock;
    const ULONGLONG now = GetTickCount64();
    g_cache.Give(block, now);
    g_cache.ReleaseIdle(now, kIdleMs);
    return;
  }
  BlockHeader* header = SmallHeaderOf(setup, block);
  header->check = ~header->check;  // a second free of the same block fails its check
  TOLV_REQUIRE(HeapFree(setup.smallHeap, 0, header) != FALSE);
}

std::size_t UsableBytes(void* block) {
  const Setup& setup = Ready();
  const std::size_t large = LargeBytes(block);
  return large != 0 ? large : SmallHeaderOf(setup, block)->usable;
}

void* Reallocate(void* block, std::size_t size) {
  const Setup& setup = Ready();
  const std::size_t large = LargeBytes(block);
  if (large != 0) {
    // Stays where it is while it fits and would not waste more than half.
    if (size <= large && size >= large / 2) return block;
  } else {
    BlockHeader* header = SmallHeaderOf(setup, block);
    if (!KeepsLarge(setup, size) && size <= SIZE_MAX - kHeaderBytes) {
      void* moved = HeapReAlloc(setup.smallHeap, 0, header, size + kHeaderBytes);
      if (moved == nullptr) {
        errno = ENOMEM;
        return nullptr;  // the old block stays the caller's
      }
      header = static_cast<BlockHeader*>(moved);
      header->usable = size;
      header->check = CheckOf(header);
      return static_cast<BYTE*>(moved) + kHeaderBytes;
    }
  }
  const std::size_t old = large != 0 ? large : SmallHeaderOf(setup, block)->usable;
  void* grown = Allocate(size, false);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, block, old < size ? old : size);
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

std::size_t Tolv__msize(void* block) { return UsableBytes(block); }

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

// The working directory, as the CRT's: into the caller's buffer of `count`
// characters, or, for a null buffer, into a block of this heap of at least
// `count` characters. `current(size, at)` is GetCurrentDirectoryA or W.
template <class Char, class Current>
Char* WorkingDirectory(Char* buffer, int count, Current current) {
  const DWORD needed = current(0, nullptr);  // with the terminator
  if (needed == 0) {
    errno = ENOENT;
    return nullptr;
  }
  if (buffer != nullptr) {
    if (count <= 0 || static_cast<DWORD>(count) < needed) {
      errno = ERANGE;
      return nullptr;
    }
    return current(static_cast<DWORD>(count), buffer) < needed ? buffer : nullptr;
  }
  const DWORD size = count > 0 && static_cast<DWORD>(count) > needed ? static_cast<DWORD>(count) : needed;
  auto* block = static_cast<Char*>(Allocate(std::size_t{size} * sizeof(Char), false));
  if (block == nullptr) return nullptr;
  const DWORD got = current(size, block);
  if (got == 0 || got >= size) {
    Release(block);
    errno = ERANGE;  // it grew in between
    return nullptr;
  }
  return block;
}

char* Tolv__getcwd(char* buffer, int count) {
  return WorkingDirectory(buffer, count, [](DWORD size, char* at) { return GetCurrentDirectoryA(size, at); });
}
wchar_t* Tolv__wgetcwd(wchar_t* buffer, int count) {
  return WorkingDirectory(buffer, count, [](DWORD size, wchar_t* at) { return GetCurrentDirectoryW(size, at); });
}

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
// The runtime's own code asks for the working directory (GoogleTest does).
char* TolvGetcwd(char* buffer, int count) __asm__(TOLV_LINK_NAME("_getcwd"));
char* TolvGetcwd(char* buffer, int count) { return Tolv__getcwd(buffer, count); }
wchar_t* TolvWgetcwd(wchar_t* buffer, int count) __asm__(TOLV_LINK_NAME("_wgetcwd"));
wchar_t* TolvWgetcwd(wchar_t* buffer, int count) { return Tolv__wgetcwd(buffer, count); }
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
TOLV_IMPORT_SLOT(_getcwd);
TOLV_IMPORT_SLOT(_wgetcwd);

std::size_t CHeapKeptBytes() {
  const CacheLock lock;
  return g_cache.KeptBytes();
}

std::size_t CHeapKeptLimit() { return kKeptLimit; }

void CHeapReleaseIdle() {
  const CacheLock lock;
  g_cache.ReleaseIdle(GetTickCount64(), kIdleMs);
}
