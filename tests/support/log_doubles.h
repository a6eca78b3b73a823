// Test doubles of the log's seams: a log that records each message as
// printable text, and a list view that keeps its lines as a list box would.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "channel/command_log.h"
#include "tests/support/wide_text.h"

class RecordingLog final : public CommandLog {
 public:
  RecordingLog() = default;
  // Each line also goes to `alsoTo`, for a transcript that orders it among
  // the calls of other doubles.
  explicit RecordingLog(std::function<void(const std::string&)> alsoTo) : m_alsoTo(std::move(alsoTo)) {}

  void AppendMessage(const WCHAR* message) override {
    m_vLines.push_back(Printable(message));
    if (m_alsoTo) m_alsoTo(m_vLines.back());
  }

  std::vector<std::string> m_vLines;

 private:
  std::function<void(const std::string&)> m_alsoTo;
};

// Keeps a copy of every line (as LB_ADDSTRING does), in order, unconverted,
// so that benchmarks can use it too. With kRecordOperations it also notes
// the order of the operations asked of it ("append", "delete", "reset",
// "repaint"). Whatever breaks what the numbered log promises its list (a
// null line, one of kLogLineChars units or more, more than kLogCapacity
// lines, a delete from an empty list) is noted in m_vFaults; the line is
// not kept then.
class KeptLinesView final : public LogListView {
 public:
  enum Recording { kLinesOnly, kRecordOperations };
  explicit KeptLinesView(Recording recording = kLinesOnly) : m_bRecordOperations(recording == kRecordOperations) {}

  int Count() override { return static_cast<int>(m_lines.size()); }
  int DeleteFirst() override {
    Note("delete");
    if (m_lines.empty()) {
      m_vFaults.push_back("delete from an empty list");
      return -1;
    }
    m_lines.pop_front();
    return static_cast<int>(m_lines.size());
  }
  void Append(const WCHAR* line) override {
    Note("append");
    if (line == nullptr) {
      m_vFaults.push_back("null line");
      return;
    }
    // The scan stops at the bound, so a line without a terminator shows too.
    std::size_t units = 0;
    while (units < static_cast<std::size_t>(kLogLineChars) && line[units] != 0) ++units;
    if (units == static_cast<std::size_t>(kLogLineChars)) {
      m_vFaults.push_back("a line of " + std::to_string(kLogLineChars) + " units or more");
      return;
    }
    m_lines.emplace_back(line, units);
    if (m_lines.size() > static_cast<std::size_t>(kLogCapacity)) {
      m_vFaults.push_back("more than " + std::to_string(kLogCapacity) + " lines");
    }
  }
  void Reset() override {
    Note("reset");
    m_lines.clear();
  }
  void Repaint() override { Note("repaint"); }

  // The lines as printable text.
  std::vector<std::string> PrintableLines() const {
    std::vector<std::string> out;
    for (const WideString& line : m_lines) out.push_back(Printable(line));
    return out;
  }

  std::deque<WideString> m_lines;
  std::vector<std::string> m_vOperations;
  std::vector<std::string> m_vFaults;

 private:
  void Note(const char* operation) {
    if (m_bRecordOperations) m_vOperations.emplace_back(operation);
  }

  bool m_bRecordOperations;
};
