// Test doubles of the log's seams, shared by the shell's tests: a log that
// records each message as plain text, and a list view that keeps its lines
// as a list box would.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "shell/command_log.h"
#include "tests/support/wide_text.h"

class RecordingLog final : public CommandLog {
 public:
  void AppendMessage(const WCHAR* message) override { m_lines.push_back(Narrow(message)); }
  std::vector<std::string> m_lines;
};

// Keeps a copy of every line (as LB_ADDSTRING does), in order, unconverted,
// so that benchmarks can use it too.
class KeptLinesView final : public LogListView {
 public:
  int Count() override { return static_cast<int>(m_lines.size()); }
  void DeleteFirst() override { m_lines.pop_front(); }
  void Append(const WCHAR* line) override { m_lines.emplace_back(line); }
  void Reset() override { m_lines.clear(); }
  void Repaint() override {}

  std::deque<std::basic_string<WCHAR>> m_lines;
};
