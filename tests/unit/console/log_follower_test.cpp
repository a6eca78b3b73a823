// The log follower against a list that behaves as the process's log (the
// newest 500 lines, renumbered from 1 after Clear Log) and that changes
// between polls and while a poll reads it: every line told once, every line
// it could not see told as a gap, every clear noticed.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/log_follower.h"

namespace gwconsole {
namespace {

// The expected gaps are worked out from this number: after 700 lines the list holds 201 to 700.
// Changing it makes the scenarios' numbers wrong.
constexpr int kCap = 500;

// The process's list box as the follower reads it. Actions can be set to
// happen just before a given read of a poll, as the process writes while
// the follower reads.
class FakeLog final : public LogLines {
 public:
  // Drops the oldest lines before each new one, so the list is never above the cap after an Add.
  // It is a loop because AddForeign does not drop anything: with 501 entries, two must go before
  // one is added.
  void Add(int lines, const std::wstring& tag = L"line") {
    for (int i = 0; i < lines; ++i) {
      while (static_cast<int>(m_vLines.size()) >= kCap) m_vLines.erase(m_vLines.begin());
      ++m_nNumber;
      m_vLines.push_back(std::to_wstring(m_nNumber) + L": " + tag + L" " + std::to_wstring(m_nNumber));
    }
  }
  // A line another program added to the list box: no number.
  void AddForeign() { m_vLines.push_back(L"a line of another program"); }
  // Restarts the numbering, so the next line is 1. The read counter and the actions still waiting
  // are left alone, which lets a clear happen in the middle of a poll.
  void Clear() {
    m_vLines.clear();
    m_nNumber = 0;
  }
  // Runs `action` before read number `read` (1 = the first) of the next poll.
  void During(int read, std::function<void(FakeLog&)> action) { m_actions[read] = std::move(action); }
  // Makes the read numbers given to During count from the start of this poll. Actions an earlier
  // poll did not get to stay set and can still run in this one.
  void StartPoll() { m_nReads = 0; }
  void Break() { m_bBroken = true; }

  // Count and Line share one read counter, so read 2 is the second call of either kind.
  std::optional<int> Count() override {
    BeforeRead();
    if (m_bBroken) return std::nullopt;
    return static_cast<int>(m_vLines.size());
  }
  std::optional<std::wstring> Line(int index) override {
    // Runs before the index is checked, so the follower gets the list as the action left it. A
    // clear here can turn an index that was valid a moment ago into one past the end.
    BeforeRead();
    if (m_bBroken || index < 0 || index >= static_cast<int>(m_vLines.size())) return std::nullopt;
    return m_vLines[static_cast<std::size_t>(index)];
  }

 private:
  void BeforeRead() {
    ++m_nReads;
    const auto found = m_actions.find(m_nReads);
    if (found == m_actions.end()) return;
    // Taken out of the map before it runs, so it happens once, and an action that itself calls
    // During cannot disturb the entry in use.
    auto action = std::move(found->second);
    m_actions.erase(found);
    action(*this);
  }

  std::vector<std::wstring> m_vLines;
  int m_nNumber = 0;
  int m_nReads = 0;
  bool m_bBroken = false;
  std::map<int, std::function<void(FakeLog&)>> m_actions;
};

// What the follower told, runs of lines folded: "1-10 gap:11-20 clear@20 1-5".
class Transcript final : public LogEvents {
 public:
  // Extends the open run only when the number is exactly one higher. A line told twice or out of
  // order starts a new run and so shows up: 1, 2, 3, 3 becomes "1-3 3-3".
  void OnLine(std::int64_t number, const std::wstring& line) override {
    // The number passed must be the one written in the line, or a follower could report the right
    // numbers with the wrong texts.
    EXPECT_EQ(LogLineNumber(line), number);
    if (m_nRunEnd && number == *m_nRunEnd + 1) {
      m_nRunEnd = number;
      return;
    }
    EndRun();
    m_nRunStart = m_nRunEnd = number;
  }
  // Closes the open run first, so the words stand in the order the events came.
  void OnGap(std::int64_t from, std::int64_t to) override {
    EndRun();
    Put("gap:" + std::to_string(from) + "-" + std::to_string(to));
  }
  void OnCleared(std::int64_t lastSeen) override {
    EndRun();
    Put("clear@" + std::to_string(lastSeen));
  }
  // Writes out the run still open, which no later event has closed. Asking again gives the same
  // text, as the run is then reset.
  std::string Text() {
    EndRun();
    return m_sText;
  }

 private:
  void EndRun() {
    if (!m_nRunStart) return;
    Put(std::to_string(*m_nRunStart) + "-" + std::to_string(*m_nRunEnd));
    m_nRunStart.reset();
    m_nRunEnd.reset();
  }
  void Put(const std::string& word) { m_sText += (m_sText.empty() ? "" : " ") + word; }

  // Set and reset together: either both hold a number or no run is open.
  std::optional<std::int64_t> m_nRunStart, m_nRunEnd;
  std::string m_sText;
};

struct Scenario {
  const char* name;
  // The steps get poll as a callback, so each scenario decides what changes between polls while
  // the loop below checks every poll's result.
  std::function<void(FakeLog& log, const std::function<void()>& poll)> steps;
  const char* told;
};

TEST(LogFollower, TellsEveryLineOnceAndEveryUnseenLineAsAGap) {
  const Scenario scenarios[] = {
      {"attaching to an empty log, then lines",
       [](FakeLog& log, auto poll) {
         poll();
         log.Add(3);
         poll();
       },
       "1-3"},
      {"attaching tells what is there, then only what is new",
       [](FakeLog& log, auto poll) {
         log.Add(10);
         poll();
         // With nothing new, a poll must tell nothing; a repeated line would break the run "1-15".
         poll();
         log.Add(5);
         poll();
         poll();
       },
       "1-15"},
      {"attaching to a full log tells its 500 lines, no gap",
       [](FakeLog& log, auto poll) {
         log.Add(700);
         poll();
       },
       "201-700"},
      {"past the cap between polls, fewer than 500 new",
       [](FakeLog& log, auto poll) {
         log.Add(500);
         poll();
         // The list now holds 500 to 999, so one line already told, 500, is still there to join on
         // to.
         log.Add(499);
         poll();
       },
       "1-999"},
      {"exactly 500 new between polls",
       [](FakeLog& log, auto poll) {
         log.Add(500);
         poll();
         // The list now holds 501 to 1000 and no line told before. Since 501 follows 500, this is
         // still no gap: the numbers decide, not an overlap.
         log.Add(500);
         poll();
       },
       "1-1000"},
      {"a burst of 501: one line lost",
       [](FakeLog& log, auto poll) {
         log.Add(10);
         poll();
         log.Add(501);
         poll();
       },
       "1-10 gap:11-11 12-511"},
      {"a burst of 800 on a full log",
       [](FakeLog& log, auto poll) {
         log.Add(600);
         poll();
         // 1400 lines in all leave 901 to 1400, so 601 to 900 are the gap.
         log.Add(800);
         poll();
         log.Add(2);
         poll();
       },
       "101-600 gap:601-900 901-1402"},
      {"clear, then fewer lines",
       [](FakeLog& log, auto poll) {
         log.Add(20);
         poll();
         log.Clear();
         log.Add(5);
         poll();
       },
       "1-20 clear@20 1-5"},
      {"clear, then as many lines: same count and last number, other text",
       [](FakeLog& log, auto poll) {
         log.Add(20);
         poll();
         log.Clear();
         // Count and last number are 20 as before, so only the changed text can give the clear
         // away.
         log.Add(20, L"after");
         poll();
       },
       "1-20 clear@20 1-20"},
      {"clear, then more lines than before",
       [](FakeLog& log, auto poll) {
         log.Add(20);
         poll();
         log.Clear();
         // By the numbers alone this looks like ten lines added to the first twenty. Without a
         // look at the text of a line already told, the clear would be missed and 21 to 30 told as
         // its continuation.
         log.Add(30, L"after");
         poll();
       },
       "1-20 clear@20 1-30"},
      {"clear of a full log, then as many lines",
       [](FakeLog& log, auto poll) {
         log.Add(900);
         poll();
         log.Clear();
         log.Add(900, L"after");
         poll();
       },
       "401-900 clear@900 gap:1-400 401-900"},
      {"clear seen empty, then lines",
       [](FakeLog& log, auto poll) {
         log.Add(7);
         poll();
         log.Clear();
         poll();
         // The list is still empty, and the clear must not be told a second time.
         poll();
         log.Add(2);
         poll();
       },
       "1-7 clear@7 1-2"},
      // A full list of higher numbers than any seen: by what can be read, the
      // same as 593 new lines, so the lines not there are told as a gap by number.
      {"clear, then a burst over the cap",
       [](FakeLog& log, auto poll) {
         log.Add(7);
         poll();
         log.Clear();
         log.Add(600, L"after");
         poll();
       },
       "1-7 gap:8-100 101-600"},
      {"clear, then a burst over the cap, of fewer lines than seen",
       [](FakeLog& log, auto poll) {
         log.Add(700);
         poll();
         log.Clear();
         // The last number falls from 700 to 600, which new lines alone cannot do, so here the
         // clear is noticed even though the list is full.
         log.Add(600, L"after");
         poll();
       },
       "201-700 clear@700 gap:1-100 101-600"},
      {"lines while the poll reads, below the cap",
       [](FakeLog& log, auto poll) {
         log.Add(10);
         poll();
         log.Add(5);
         // Below the cap new lines go on the end and no index moves. Whichever of the two polls
         // picks them up, 10 + 5 + 3 must give one run to 18.
         log.During(4, [](FakeLog& l) { l.Add(3); });
         poll();
         poll();
       },
       "1-18"},
      {"lines while the poll reads a full log (indexes shift)",
       [](FakeLog& log, auto poll) {
         log.Add(500);
         poll();
         log.Add(50);
         // Twenty actions of two lines, at reads 2, 5 and so on to 59. Each shifts every index of
         // the full list by two, so a follower that trusted an index from an earlier read would
         // skip lines. 500 + 50 + 40 gives 590.
         for (int read = 2; read < 60; read += 3) log.During(read, [](FakeLog& l) { l.Add(2); });
         poll();
         poll();
       },
       "1-590"},
      {"a burst over the cap while the poll reads",
       [](FakeLog& log, auto poll) {
         log.Add(500);
         poll();
         log.Add(20);
         log.During(6, [](FakeLog& l) { l.Add(700); });
         poll();
         poll();
       },
       "1-501 gap:502-720 721-1220"},
      {"a clear while the poll reads",
       [](FakeLog& log, auto poll) {
         log.Add(30);
         poll();
         log.Add(30);
         log.During(5, [](FakeLog& l) { l.Clear(); l.Add(4, L"after"); });
         poll();
         poll();
       },
       "1-30 clear@30 1-4"},
      {"a clear while attaching",
       [](FakeLog& log, auto poll) {
         log.Add(30);
         log.During(4, [](FakeLog& l) { l.Clear(); l.Add(2, L"after"); });
         poll();
         poll();
       },
       "1-2"},  // what was there before the clear is not new
      // Lines of another program (no number) are passed by wherever they are.
      {"another program's lines between and after the process's",
       [](FakeLog& log, auto poll) {
         log.Add(10);
         poll();
         log.AddForeign();
         // The last entry of the list will have no number, so the follower has to look further up
         // to learn how far the log has got.
         log.Add(5);
         log.AddForeign();
         poll();
         log.Add(2);
         poll();
       },
       "1-17"},
      {"another program's lines first in the list",
       [](FakeLog& log, auto poll) {
         log.AddForeign();
         log.AddForeign();
         log.Add(3);
         poll();
         log.Add(2);
         poll();
       },
       "1-5"},
      {"another program's lines in a full list that shifts",
       [](FakeLog& log, auto poll) {
         log.Add(500);
         poll();
         // The full list ends up with 4 foreign lines and only 496 numbered ones, 85 to 580. The
         // distance between two numbers is then no longer the distance between their indexes.
         for (int i = 0; i < 4; ++i) {
           log.AddForeign();
           log.Add(20);
         }
         poll();
       },
       "1-580"},
      {"another program's line after a clear",
       [](FakeLog& log, auto poll) {
         log.Add(20);
         poll();
         log.Clear();
         log.AddForeign();
         log.Add(5);
         poll();
       },
       "1-20 clear@20 1-5"},
      {"another program's lines while the poll reads a full log",
       [](FakeLog& log, auto poll) {
         log.Add(500);
         poll();
         log.Add(50);
         for (int read = 2; read < 60; read += 3)
           log.During(read, [](FakeLog& l) {
             l.AddForeign();
             l.Add(2);
           });
         poll();
         poll();
       },
       "1-590"},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    FakeLog log;
    Transcript told;
    LogFollower follower(told);
    scenario.steps(log, [&] {
      log.StartPoll();
      // Changes in the middle of a read are normal and must still end in kDone; only a list that
      // cannot be read may give another result.
      EXPECT_EQ(follower.Poll(log), LogFollower::PollResult::kDone);
    });
    EXPECT_EQ(told.Text(), scenario.told);
  }
}

TEST(LogFollower, AListThatCannotBeReadOrHoldsOtherLinesIsUnreadable) {
  struct Case {
    const char* name;
    std::function<void(FakeLog&)> spoil;
  } cases[] = {
      {"the window went away", [](FakeLog& log) { log.Break(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLog log;
    Transcript told;
    LogFollower follower(told);
    log.Add(3);
    EXPECT_EQ(follower.Poll(log), LogFollower::PollResult::kDone);
    c.spoil(log);
    EXPECT_EQ(follower.Poll(log), LogFollower::PollResult::kUnreadable);
    // A list that fails to read must not be taken for an empty one: no clear and no gap may be
    // told.
    EXPECT_EQ(told.Text(), "1-3");
  }
}

TEST(LogFollower, LineNumbersAreReadOnlyFromNumberedLines) {
  // The digits must start the line and be followed by a colon and a space, so "12:x" has no
  // number. The 19-digit value would fit in 64 bits and is still refused, so the limit on length
  // is tighter than the type's.
  const struct {
    const wchar_t* line;
    std::optional<std::int64_t> number;
  } cases[] = {
      {L"1: Opened mutex Local\\CLOSE:GW", 1},
      {L"2147483647: x", 2147483647},
      {L"12:x", std::nullopt},
      {L": x", std::nullopt},
      {L"-1: x", std::nullopt},
      {L"x 1: y", std::nullopt},
      {L"1234567890123456789: x", std::nullopt},
      {L"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogLineNumber(c.line), c.number);
  }
}

}  // namespace
}  // namespace gwconsole
