/*
 * Turns the text of /proc stat and status files into numbers. The two parsers work on strings
 * alone, so the text may come from any process; ReadOwnFaults reads this process's stat file and
 * passes it to ParseProcStat.
 */
#include "bench/proc_stat.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

std::optional<FaultCounts> ParseProcStat(const std::string& stat) {
  // "pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt ...";
  // comm may hold spaces and parentheses, so count from the last ")".
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::vector<std::string> after;
  std::string field;
  while (after.size() < 10 && fields >> field) after.push_back(field);
  // after[0] is the state, the third field of the line, so minflt (field 10) is after[7] and
  // majflt (field 12) is after[9].
  if (after.size() < 10) return std::nullopt;
  FaultCounts counts;
  char* end = nullptr;
  counts.m_nMinor = std::strtoull(after[7].c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  counts.m_nMajor = std::strtoull(after[9].c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return counts;
}

std::optional<std::uint64_t> ParseRssAnonKiB(const std::string& status) {
  // The leading newline ties the key to the start of a line.
  static const char kKey[] = "\nRssAnon:";
  const auto at = status.find(kKey);
  if (at == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const unsigned long long kib = std::strtoull(status.c_str() + at + sizeof kKey - 1, &end, 10);
  // An unmoved end means that no digits followed the key.
  if (end == status.c_str() + at + sizeof kKey - 1) return std::nullopt;
  return kib;
}

std::optional<FaultCounts> ReadOwnFaults() {
  std::FILE* file = std::fopen("/proc/self/stat", "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  char buffer[1024];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  std::fclose(file);
  return ParseProcStat(text);
}
