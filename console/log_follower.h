// Following the process's numbered log ("<n>: <text>", the newest 500 kept,
// renumbered from 1 after Clear Log) from outside, a poll at a time, so that
// every line is told once and every line that could not be seen is told as
// a gap.
//
// The list is read one line at a time while the process goes on writing: a
// full list loses its oldest line for each new one, so indexes shift under
// the reader; Clear Log empties it and numbering starts again. Neither
// indexes nor numbers alone tell where the last seen line is: numbers
// cannot tell Clear Log followed by as many new lines from no change. So the
// follower keeps the last seen line's number and text, looks for that number
// where it should be, follows the numbers when the list has shifted, and
// takes a line of that number but another text, or a smaller number where it
// should be, as a Clear Log.
//
// A line without a number is not the process's (another program added it
// to the list box): it is passed by wherever it stands, and the search for
// the last seen line allows for it.
//
// Plain C++ over two seams: LogLines (the list box, read line by line) and
// LogEvents (what the follower tells).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace gwconsole {

class LogLines {
 public:
  // The number of lines; nullopt when the list cannot be read.
  virtual std::optional<int> Count() = 0;
  // The line at `index`; nullopt when there is none (past the end, or the
  // list cannot be read).
  virtual std::optional<std::wstring> Line(int index) = 0;

 protected:
  ~LogLines() = default;
};

class LogEvents {
 public:
  // A line not told before, whole ("12: Opened mutex ...").
  virtual void OnLine(std::int64_t number, const std::wstring& line) = 0;
  // Lines `from` to `to` (numbers, inclusive) were written and dropped out
  // of the list before they could be read.
  virtual void OnGap(std::int64_t from, std::int64_t to) = 0;
  // The log was cleared; `lastSeen` is the number of the last line told
  // before (0: none). Lines written after it and before the clear, if any,
  // could not be seen.
  virtual void OnCleared(std::int64_t lastSeen) = 0;

 protected:
  ~LogEvents() = default;
};

// The number of a log line "<n>: ...", or nullopt for any other line.
std::optional<std::int64_t> LogLineNumber(const std::wstring& line);

class LogFollower {
 public:
  explicit LogFollower(LogEvents& events) : m_events(events) {}

  enum class PollResult {
    kDone,        // every line that was there has been told
    kUnreadable,  // the list could not be read (gone)
  };
  // Reads what is new since the last poll and tells it. The first poll tells
  // every line the list holds.
  PollResult Poll(LogLines& lines);

  // The last line told, whole, if any.
  std::optional<std::wstring> LastLine() const {
    return m_oLast ? std::optional<std::wstring>(m_oLast->m_sLine) : std::nullopt;
  }
  // The last line told, if any.
  std::optional<std::int64_t> LastNumber() const {
    return m_oLast ? std::optional<std::int64_t>(m_oLast->m_nNumber) : std::nullopt;
  }

 private:
  struct Seen {
    std::int64_t m_nNumber;
    std::wstring m_sLine;
  };
  // Tells lines from number `want` on, starting to look at index `guess`.
  PollResult TellFrom(LogLines& lines, std::int64_t want, int guess);
  PollResult StartAfterClear(LogLines& lines);

  LogEvents& m_events;
  std::optional<Seen> m_oLast;
  bool m_bStarted = false;  // the first poll happened
};

}  // namespace gwconsole
