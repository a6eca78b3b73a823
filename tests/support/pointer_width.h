// The pointer width a test binary is built for. The 32-bit Windows build is
// the only 32-bit target (the host layer exists for 64 bits only).
// Expectations that depend on it are written out for each width, so a wrong
// number shows on the target it is wrong for.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define TOLV_POINTERS_32 1
#else
#define TOLV_POINTERS_32 0
#endif
