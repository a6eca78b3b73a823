// Page faults and anonymous memory of another Wine process, read from its
// Linux process.
//
// Under Wine GetProcessMemoryInfo reports a PageFaultCount of 0, so the
// counts come from /proc/<pid>/stat of the Linux process that runs the
// Windows one (its fields minflt and majflt), reached through Wine's drive
// Z: (the Linux root); the memory is RssAnon of /proc/<pid>/status, which
// counts every private page the process touched, Wine's own heaps and the
// Unix side's included. The Linux process is found by its command line,
// which Wine sets to the Windows one, whatever path started it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bench/proc_stat.h"

class LinuxProcessFaults {
 public:
  // The process whose command line ends with the word `lastWord` (a server
  // name unique to this run); nothing when none does or more than one does.
  static std::optional<LinuxProcessFaults> FindByLastWord(const std::wstring& lastWord);

  // The counts now; nothing when the process is gone.
  std::optional<FaultCounts> Read() const;
  // RssAnon in KiB now; nothing when the process is gone.
  std::optional<std::uint64_t> RssAnonKiB() const;
  unsigned long Pid() const { return m_nPid; }

 private:
  explicit LinuxProcessFaults(unsigned long pid) : m_nPid(pid) {}
  unsigned long m_nPid;
};
