#include "channel/command_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_doubles.h"
#include "tests/support/wide_text.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class CommandLogTest : public ::testing::Test {
 protected:
  void Write(int lines) {
    for (int i = 0; i < lines; ++i) m_log.LogLine(TOLV_W("line"));
  }

  // Whatever happens, the log keeps its promises to the list.
  void TearDown() override { EXPECT_THAT(m_view.m_vFaults, IsEmpty()); }

  KeptLinesView m_view{KeptLinesView::kRecordOperations};
  NumberedLog m_log{m_view};
};

TEST_F(CommandLogTest, FormatsTheMessageAndNumbersIt) {
  m_log.LogLine(TOLV_W("Start : Server %s"), TOLV_W("GW1"));
  m_log.LogLine(TOLV_W("Console HWND %x"), 0x2abcu);
  m_log.LogLine(TOLV_W("Received command %d data size %d"), -1, 12);
  EXPECT_THAT(m_view.PrintableLines(), ElementsAre("1: Start : Server GW1", "2: Console HWND 2abc",
                                          "3: Received command -1 data size 12"));
  // Each line is on screen before LogLine returns.
  EXPECT_THAT(m_view.m_vOperations, ElementsAre("append", "repaint", "append", "repaint", "append", "repaint"));
}

TEST_F(CommandLogTest, TheFiveHundredAndFirstLineDropsTheOldest) {
  Write(500);
  EXPECT_EQ(Printable(m_view.m_lines.front()), "1: line");
  m_view.m_vOperations.clear();

  Write(1);
  EXPECT_THAT(m_view.m_vOperations, ElementsAre("delete", "append", "repaint"));
  ASSERT_EQ(m_view.m_lines.size(), 500u);
  EXPECT_EQ(Printable(m_view.m_lines.front()), "2: line");
  EXPECT_EQ(Printable(m_view.m_lines.back()), "501: line");

  Write(1);
  ASSERT_EQ(m_view.m_lines.size(), 500u);
  EXPECT_EQ(Printable(m_view.m_lines.front()), "3: line");
  EXPECT_EQ(Printable(m_view.m_lines.back()), "502: line");
  EXPECT_EQ(m_log.LastLineNumber(), 502);
}

// Another program can add lines to the list box (the system carries
// LB_ADDSTRING across processes): however many are there, the next line
// brings the list down to the cap, oldest first.
TEST_F(CommandLogTest, LinesAddedFromOutsideAreDroppedUntilThereIsRoom) {
  for (int extra : {1, 2, 600, 5000}) {
    Write(10);
    for (int i = 0; i < extra + 500; ++i) m_view.m_lines.emplace_back(Widen("foreign"));
    Write(1);
    ASSERT_EQ(m_view.m_lines.size(), 500u) << extra << " lines beyond the cap";
    EXPECT_EQ(Printable(m_view.m_lines.back()), std::to_string(m_log.LastLineNumber()) + ": line");
    Write(3);
    EXPECT_EQ(m_view.m_lines.size(), 500u);
  }
}

// A list that does not lose a line when told to: the log gives up the
// deletion rather than loop, and still writes its line.
TEST(CommandLogCapTest, ListThatKeepsItsLinesDoesNotHoldTheLogUp) {
  class KeepingView final : public LogListView {
   public:
    int Count() override { return 700; }
    int DeleteFirst() override {
      ++m_nDeletes;
      return 700;
    }
    void Append(const WCHAR*) override { ++m_nAppends; }
    void Reset() override {}
    void Repaint() override {}
    int m_nDeletes = 0;
    int m_nAppends = 0;
  } view;
  NumberedLog log(view);
  log.LogLine(TOLV_W("line"));
  EXPECT_EQ(view.m_nDeletes, 1);
  EXPECT_EQ(view.m_nAppends, 1);
}

TEST_F(CommandLogTest, ClearLogEmptiesTheListAndRestartsNumberingSilently) {
  Write(3);
  m_view.m_vOperations.clear();
  m_log.Clear();
  EXPECT_THAT(m_view.PrintableLines(), IsEmpty());
  EXPECT_THAT(m_view.m_vOperations, ElementsAre("reset"));  // nothing logged about it

  m_log.LogLine(TOLV_W("after"));
  EXPECT_THAT(m_view.PrintableLines(), ElementsAre("1: after"));
}

TEST_F(CommandLogTest, ClearingAFullLogStartsOverWithoutDropping) {
  Write(500);
  m_log.Clear();
  m_view.m_vOperations.clear();
  Write(1);
  EXPECT_THAT(m_view.m_vOperations, ElementsAre("append", "repaint"));
  EXPECT_THAT(m_view.PrintableLines(), ElementsAre("1: line"));
}

// A long text (a console's partial name, a server name) never overruns the
// 256-character message or numbered line: both are cut to 255 characters.
TEST_F(CommandLogTest, LongMessagesAreCutToFit) {
  const WideString name(1000, static_cast<WCHAR>('n'));
  m_log.LogLine(TOLV_W("DoBrowse flags %x, partial name [%s], objData %x"), 0x900u, name.c_str(),
                7u);
  m_log.LogLine(TOLV_W("%s%s%s"), name.c_str(), name.c_str(), name.c_str());

  const std::string prefix = "DoBrowse flags 900, partial name [";
  ASSERT_EQ(m_view.m_lines.size(), 2u);
  EXPECT_EQ(m_view.m_lines[0].size(), static_cast<std::size_t>(kLogLineChars - 1));
  EXPECT_EQ(Printable(m_view.m_lines[0]), "1: " + prefix + std::string(255 - 3 - prefix.size(), 'n'));
  EXPECT_EQ(m_view.m_lines[1].size(), static_cast<std::size_t>(kLogLineChars - 1));
  EXPECT_EQ(Printable(m_view.m_lines[1]), "2: " + std::string(252, 'n'));
}

}  // namespace
