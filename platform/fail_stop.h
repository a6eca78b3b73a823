// Fail-stop: the one way the program's own layers report a broken rule.
//
// Every invariant check goes through TOLV_REQUIRE. A failed check ends the
// process at once with exit code -1 (0xFFFFFFFF), showing and logging
// nothing. Builds with TOLV_OBSERVABLE_FAIL_STOP (fuzzers only, never the
// product) first call a hook, which may leave by throwing so the fuzzer can
// tell a defined refusal from a crash.
#pragma once

[[noreturn]] void FailStop(const char* condition, const char* file, int line);

#define TOLV_REQUIRE(condition) \
  ((condition) ? static_cast<void>(0) : ::FailStop(#condition, __FILE__, __LINE__))

// A branch that a valid state never reaches; `reason` says which.
#define TOLV_UNREACHABLE(reason) ::FailStop(reason, __FILE__, __LINE__)

#if defined(TOLV_OBSERVABLE_FAIL_STOP)
using FailStopHook = void (*)(const char* condition, const char* file, int line);
// Installs the hook; returns the previous one. A hook that returns still ends the process.
FailStopHook SetFailStopHook(FailStopHook hook);
#endif
