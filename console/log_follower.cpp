#include "console/log_follower.h"

#include <utility>

namespace gwconsole {

namespace {

// A hostile list could send the follower round in circles: each poll does
// at most this many reads beyond two per line, then waits for the next.
constexpr int kSpareReads = 64;

// The first numbered line at `index` or after (lines without a number are
// another program's, not the process's): its index and number, or nullopt
// when none was found within the spare reads (or the list changed).
std::optional<std::pair<int, std::int64_t>> FirstNumbered(LogLines& lines, int index) {
  for (int reads = 0; reads < kSpareReads; ++reads, ++index) {
    const auto line = lines.Line(index);
    if (!line) return std::nullopt;
    if (const auto number = LogLineNumber(*line)) return std::make_pair(index, *number);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> LogLineNumber(const std::wstring& line) {
  std::int64_t number = 0;
  std::size_t i = 0;
  for (; i < line.size() && line[i] >= L'0' && line[i] <= L'9'; ++i) {
    if (i >= 18) return std::nullopt;  // no log holds that many lines
    number = number * 10 + (line[i] - L'0');
  }
  if (i == 0 || line.compare(i, 2, L": ") != 0) return std::nullopt;
  return number;
}

LogFollower::PollResult LogFollower::Poll(LogLines& lines) {
  const auto count = lines.Count();
  if (!count) return PollResult::kUnreadable;
  if (!m_bStarted || !m_oLast) {
    // Attaching tells what is there; after a clear (or an empty start) the
    // lines run from 1, and any below the first one there were lost.
    const bool attaching = !m_bStarted;
    m_bStarted = true;
    if (*count == 0) return PollResult::kDone;
    const auto first = FirstNumbered(lines, 0);
    if (!first) return PollResult::kDone;  // changed meanwhile, or none yet: the next poll
    if (!attaching && first->second > 1) m_events.OnGap(1, first->second - 1);
    return TellFrom(lines, first->second, first->first);
  }
  if (*count == 0) {
    m_events.OnCleared(m_oLast->m_nNumber);
    m_oLast.reset();
    return PollResult::kDone;
  }
  // The newest numbered line: another program's lines may come after it.
  int tailIndex = *count - 1;
  std::optional<std::int64_t> tailNumber;
  for (int reads = 0; !tailNumber && reads < kSpareReads && tailIndex >= 0; ++reads) {
    const auto tail = lines.Line(tailIndex);
    if (!tail) return PollResult::kDone;
    tailNumber = LogLineNumber(*tail);
    if (!tailNumber) --tailIndex;
  }
  if (!tailNumber) return PollResult::kDone;
  const std::int64_t seen = m_oLast->m_nNumber;
  if (*tailNumber < seen) {
    // Within one numbering the newest line is never older than one seen.
    m_events.OnCleared(seen);
    return StartAfterClear(lines);
  }
  // Where the last seen line is when the lines run on without a gap. Lines
  // of another program only push it further down: the guess never lies
  // below it while the numbering runs on.
  std::int64_t guess = tailIndex - (*tailNumber - seen);
  for (int reads = 0; reads < kSpareReads; ++reads) {
    if (guess < 0) {
      // It dropped out of the list: so did everything before the first line there.
      const auto first = FirstNumbered(lines, 0);
      if (!first) return PollResult::kDone;
      const std::int64_t firstNumber = first->second;
      if (firstNumber <= seen) {
        // Lines that came meanwhile do not lower the first number: a clear.
        m_events.OnCleared(seen);
        return StartAfterClear(lines);
      }
      if (firstNumber > seen + 1) m_events.OnGap(seen + 1, firstNumber - 1);
      return TellFrom(lines, firstNumber, first->first);
    }
    const auto line = lines.Line(static_cast<int>(guess));
    if (!line) return PollResult::kDone;
    const auto number = LogLineNumber(*line);
    if (!number) {
      --guess;  // another program's line: the one seen is below it
      continue;
    }
    if (*number == seen) {
      if (*line != m_oLast->m_sLine) {
        // Its number, another text: the log was cleared and filled again.
        m_events.OnCleared(seen);
        return StartAfterClear(lines);
      }
      return TellFrom(lines, seen + 1, static_cast<int>(guess) + 1);
    }
    if (*number < seen) {
      // The number at an index only grows while the numbering runs on.
      m_events.OnCleared(seen);
      return StartAfterClear(lines);
    }
    guess -= *number - seen;  // the list lost old lines while we read
  }
  return PollResult::kDone;
}

LogFollower::PollResult LogFollower::StartAfterClear(LogLines& lines) {
  m_oLast.reset();
  const auto count = lines.Count();
  if (!count) return PollResult::kUnreadable;
  if (*count == 0) return PollResult::kDone;
  const auto first = FirstNumbered(lines, 0);
  if (!first) return PollResult::kDone;
  if (first->second > 1) m_events.OnGap(1, first->second - 1);
  return TellFrom(lines, first->second, first->first);
}

LogFollower::PollResult LogFollower::TellFrom(LogLines& lines, std::int64_t want, int guess) {
  const auto count = lines.Count();
  if (!count) return PollResult::kUnreadable;
  const int budget = 2 * *count + kSpareReads;
  // Reading on, another program's line is passed by. Looking back for the
  // line wanted after the list shifted, the line wanted lies at or below the
  // guess, so such a line is stepped below; looking on from the first line
  // there, it lies at or above, so a smaller number is stepped over rather
  // than taken for a clear.
  enum class Looking { kOn, kBack, kUp } looking = Looking::kOn;
  for (int reads = 0; reads < budget; ++reads) {
    const auto line = lines.Line(guess);
    if (!line) {
      // Past the end: told all there is (or the list shrank: the next poll).
      return PollResult::kDone;
    }
    const auto number = LogLineNumber(*line);
    if (!number) {
      guess += looking == Looking::kBack ? -1 : 1;
      if (guess < 0) return PollResult::kDone;  // changed meanwhile: the next poll
      continue;
    }
    if (*number == want) {
      m_events.OnLine(want, *line);
      m_oLast = Seen{want, *line};
      ++want;
      ++guess;
      looking = Looking::kOn;
      continue;
    }
    if (*number < want && looking == Looking::kUp) {
      guess += static_cast<int>(want - *number);
      continue;
    }
    if (*number < want) {
      // Smaller than the one before it at the index before: a clear.
      m_events.OnCleared(m_oLast ? m_oLast->m_nNumber : 0);
      return StartAfterClear(lines);
    }
    // The list lost old lines while we read: the one wanted moved down.
    const std::int64_t moved = guess - (*number - want);
    if (moved >= 0) {
      guess = static_cast<int>(moved);
      looking = Looking::kBack;
      continue;
    }
    const auto first = FirstNumbered(lines, 0);
    if (!first) return PollResult::kDone;
    const std::int64_t firstNumber = first->second;
    if (firstNumber > want) {
      m_events.OnGap(want, firstNumber - 1);
      want = firstNumber;
      guess = first->first;
      looking = Looking::kOn;
    } else {
      guess = first->first + static_cast<int>(want - firstNumber);
      looking = Looking::kUp;
    }
  }
  return PollResult::kDone;
}

}  // namespace gwconsole
