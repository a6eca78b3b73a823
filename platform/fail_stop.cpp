#include "platform/fail_stop.h"

#include "platform/win32.h"

// The product's fail-stop: nothing is reported, the process just ends.
// (Fuzz builds link fail_stop_observable.cpp instead.)
void FailStop(const char*, const char*, int) { ExitProcess(static_cast<UINT>(-1)); }
