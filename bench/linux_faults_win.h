// Page faults of another Wine process, read from its Linux process.
//
// Under Wine GetProcessMemoryInfo reports a PageFaultCount of 0, so the
// counts come from /proc/<pid>/stat of the Linux process that runs the
// Windows one (its fields minflt and majflt), reached through Wine's drive
// Z: (the Linux root). The Linux process is found by its command line,
// which Wine sets to the Windows one.
#pragma once

#include <optional>
#include <string>

#include "bench/proc_stat.h"

class LinuxProcessFaults {
 public:
  // The Wine process whose (Windows) command line ends with the word
  // `lastWord` (a server name unique to this run); nothing when none does.
  static std::optional<LinuxProcessFaults> FindByLastWord(const std::wstring& lastWord);

  // The counts now; nothing when the process is gone.
  std::optional<FaultCounts> Read() const;
  unsigned long Pid() const { return m_nPid; }

 private:
  explicit LinuxProcessFaults(unsigned long pid) : m_nPid(pid) {}
  unsigned long m_nPid;
};
