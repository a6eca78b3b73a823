// For a build of the process on the CRT's own heap: it keeps nothing, so
// there is nothing to hand back when the process is idle.
#include "heap/c_heap_idle.h"

void CHeapReleaseIdle() {}
