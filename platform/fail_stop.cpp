#include "platform/fail_stop.h"

#include "platform/win32.h"

#if defined(TOLV_OBSERVABLE_FAIL_STOP)
namespace {
FailStopHook g_hook = nullptr;  // fuzz builds only
}
FailStopHook SetFailStopHook(FailStopHook hook) {
  FailStopHook previous = g_hook;
  g_hook = hook;
  return previous;
}
#endif

void FailStop(const char* condition, const char* file, int line) {
#if defined(TOLV_OBSERVABLE_FAIL_STOP)
  if (g_hook != nullptr) g_hook(condition, file, line);
#else
  static_cast<void>(condition);
  static_cast<void>(file);
  static_cast<void>(line);
#endif
  ExitProcess(static_cast<UINT>(-1));
}
