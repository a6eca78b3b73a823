// What the fuzz targets share: turning a fail-stop into something a target
// can see, the checks that report a finding, and releasing a decoded variant.
//
// A finding aborts with a message, so libFuzzer keeps the input that caused
// it and prints the stack. Fail-stops are only observable in builds with
// TOLV_OBSERVABLE_FAIL_STOP (the host-fuzz preset); the product never has it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/fail_stop.h"
#include "platform/win32.h"
#include "stream/variant_record.h"

#if !defined(TOLV_OBSERVABLE_FAIL_STOP)
#error "the fuzz targets need TOLV_OBSERVABLE_FAIL_STOP (preset host-fuzz)"
#endif

namespace fuzz {

// Thrown by the hook that targets install where a fail-stop is a defined
// answer (a malformed variant record, an unterminated text for a copying read).
struct FailStopSignal {
  const char* m_sCondition;
  const char* m_sFile;
  int m_nLine;
};

[[noreturn]] inline void Finding(const char* what, const char* detail = "") {
  std::fprintf(stderr, "FINDING: %s %s\n", what, detail);
  std::abort();
}

#define FUZZ_CHECK(condition)                                                       \
  do {                                                                              \
    if (!(condition)) ::fuzz::Finding("check failed:", #condition " at " __FILE__); \
  } while (0)

// A fail-stop reached from outside input is a defect: report it as one.
inline void AbortOnFailStop(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "FINDING: fail-stop reached: %s (%s:%d)\n", condition, file, line);
  std::abort();
}

// A fail-stop as a defined refusal: leave the operation by throwing.
inline void ThrowOnFailStop(const char* condition, const char* file, int line) {
  throw FailStopSignal{condition, file, line};
}

// A variant record's first field claims how deep a by-reference chain the
// reader builds: up to 65,535 links, each its own allocation, from four
// bytes. The targets keep claims to kDeepestChainRead links, so that the
// search runs over record forms rather than over the allocator; the full
// depth is the unit tests' case.
inline constexpr std::uint32_t kDeepestChainRead = 64;

// The depth the record at `at` claims (0 when fewer than four bytes remain).
inline std::uint32_t ClaimedChainDepth(const std::uint8_t* at, std::int64_t available) {
  if (at == nullptr || available < 4) return 0;
  const std::uint32_t field = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                              static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
  return field & kMaxVariantDepth;
}

// What a decoded variant owns: its BSTR or array, and the malloc'd variants
// of its by-reference chain (a null link in it is a finding).
inline void ReleaseDecoded(VARIANT& outer) {
  std::vector<VARIANT*> chain;
  VARIANT* current = &outer;
  while (current->vt == (VT_BYREF | VT_VARIANT)) {
    current = current->pvarVal;
    FUZZ_CHECK(current != nullptr);
    chain.push_back(current);
  }
  if ((current->vt & VT_BYREF) == 0) VariantClear(current);
  for (VARIANT* link : chain) std::free(link);
}

}  // namespace fuzz
