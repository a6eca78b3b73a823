// What the process's own C heap (heap/c_heap_win.cpp) keeps for reuse: for
// tests, which link that heap, and nothing else.
#pragma once

#include <cstddef>

// Bytes of freed blocks held committed for the next allocations.
std::size_t CHeapKeptBytes();
// The most it keeps; whatever is freed beyond it goes back to the system.
std::size_t CHeapKeptLimit();
