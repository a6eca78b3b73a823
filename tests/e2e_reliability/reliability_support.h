// What the load, fault and hostile tests of the real process share: starting
// it with the sample data, reading its memory from outside, and the length
// of the long runs.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"

#include <psapi.h>

namespace gwconsole::reliability {

// The process started with the sample data, its window found.
inline void StartServing(GatewayConsole& console) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"TOLV_AGENT_DIRECTORY_FILE",
                                      WindowsPathFromBuildPath(TOLV_SAMPLE_DIRECTORY).c_str()));
  ASSERT_NO_FATAL_FAILURE(e2e::StartServing(console));
}

// The process's committed private memory, read from outside (Wine fills
// PagefileUsage; PrivateUsage stays 0 there).
inline std::size_t PrivateBytes(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
    return 0;
  }
  return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

inline std::size_t WorkingSet(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  return K32GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

// The long runs' length: TOLV_RELIABILITY_COMMANDS (make soak: 100,000), else 2,000.
inline std::size_t CommandsFromEnvironment() {
  const char* text = std::getenv("TOLV_RELIABILITY_COMMANDS");
  const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 ? static_cast<std::size_t>(value) : 2000;
}

}  // namespace gwconsole::reliability
