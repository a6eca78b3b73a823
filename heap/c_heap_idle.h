// The one call the process makes of its C heap by name: on the main loop's
// tick it hands back to the system what the heap kept and no allocation
// used for a while, so an idle process does not sit on a burst's blocks.
// The heap has no thread or timer of its own for it. Builds on the CRT's
// heap link heap/c_heap_absent.cpp instead, where it does nothing.
#pragma once

void CHeapReleaseIdle();
