#include "platform/fail_stop.h"

#include "platform/win32.h"

// The fuzz builds' fail-stop: a hook sees the broken rule before the end.
namespace {
FailStopHook g_hook = nullptr;
}

FailStopHook SetFailStopHook(FailStopHook hook) {
  FailStopHook previous = g_hook;
  g_hook = hook;
  return previous;
}

void FailStop(const char* condition, const char* file, int line) {
  if (g_hook != nullptr) g_hook(condition, file, line);
  ExitProcess(static_cast<UINT>(-1));
}
