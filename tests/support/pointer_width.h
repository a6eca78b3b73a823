// The pointer width a test binary is built for: the 32-bit Windows build and
// the 32-bit host build (-m32) have 32-bit pointers, the others 64-bit ones.
// Expectations that depend on it are written out for each width, so a wrong
// number shows on the target it is wrong for.
#pragma once

#include <cstdint>

#if UINTPTR_MAX == 0xFFFFFFFFu
#define TOLV_POINTERS_32 1
#else
#define TOLV_POINTERS_32 0
#endif
