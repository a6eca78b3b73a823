// Page-fault counts from a Linux /proc/<pid>/stat text (fields minflt and
// majflt): how the benchmarks count the faults of a process, Wine's
// included, whose GetProcessMemoryInfo reports none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct FaultCounts {
  std::uint64_t m_nMinor = 0;
  std::uint64_t m_nMajor = 0;
};

// Nothing when the text does not parse.
std::optional<FaultCounts> ParseProcStat(const std::string& stat);

// The RssAnon line of a /proc/<pid>/status text, in KiB; nothing when it
// is missing.
std::optional<std::uint64_t> ParseRssAnonKiB(const std::string& status);

// This process's counts, natively; nothing when /proc cannot be read. Not
// under Wine: there the wineserver resolves the path, and "self" is the
// server (bench/linux_faults_win.h finds a Wine process's own).
std::optional<FaultCounts> ReadOwnFaults();
