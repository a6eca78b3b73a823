// The real process with other programs beside the console: a second console
// in a process of its own, a program that sends empty messages from a window
// that never pumps, a program that adds lines to the log's list box. Each
// program's replies go to its own latest window; nothing another program
// does takes or delays them, or lifts the log's cap.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "console/gw_commands.h"
#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tagged_browse.h"
#include "tests/e2e/stuck_sender.h"
#include "tests/e2e/tool_run.h"

namespace gwconsole {
namespace {

using e2e::TagsOf;

using e2e::kTimeoutMs;
using e2e::LogOf;
using e2e::StartServing;
using e2e::UniqueServerName;

std::vector<std::uint8_t> BrowseTagged(std::uint64_t value) { return e2e::TaggedBrowse(L"tagged", value); }


std::vector<std::uint64_t> Range(std::uint64_t first, int count) {
  std::vector<std::uint64_t> values;
  for (int i = 0; i < count; ++i) values.push_back(first + static_cast<std::uint64_t>(i));
  return values;
}

// A named event the test holds, for a program of its own to wait on or set.
struct NamedEvent {
  explicit NamedEvent(const std::wstring& name) : m_hEvent(CreateEventW(nullptr, TRUE, FALSE, name.c_str())) {}
  UniqueHandle m_hEvent;
};

// Two consoles in two processes send at once; the process takes their
// commands in interleaved; each console gets exactly the replies to its own
// commands, in the order it sent them, and nothing else.
TEST(ReplyTarget, TwoConsolesInTwoProcessesEachGetExactlyTheirOwnReplies) {
  constexpr int kEach = 40;
  GatewayConsole console(UniqueServerName("twoconsoles"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const std::wstring events = L"Local\\tolv-" + console.ServerName();
  const NamedEvent ready(events + L"-ready");
  const NamedEvent go(events + L"-go");
  ToolRun second(WindowsPathFromBuildPath(TOLV_SECOND_CONSOLE_EXE),
                 console.ServerName() + L" " + std::to_wstring(console.ProcessId()) + L" " +
                     std::to_wstring(kEach) + L" 1001 " + events);
  ASSERT_TRUE(second.Started());
  ASSERT_EQ(WaitForSingleObject(ready.m_hEvent.Get(), kTimeoutMs), WAIT_OBJECT_0)
      << "the second console found no window";
  SetEvent(go.m_hEvent.Get());
  for (int i = 0; i < kEach; ++i) ASSERT_EQ(console.SendCommand(kBrowsePCs, BrowseTagged(1 + i)), 1);
  ASSERT_TRUE(console.WaitForReplies(kEach, kTimeoutMs)) << console.Replies().size() << " of " << kEach;
  console.PumpFor(1000);  // a reply beyond our own would arrive meanwhile

  EXPECT_EQ(TagsOf(console.Replies()), Range(1, kEach));
  for (const ConsoleReply& reply : console.Replies()) EXPECT_EQ(reply.m_hFrom, console.ProcessWindow());
  DWORD exitCode = 0;
  const std::vector<std::string> lines = second.Finish(exitCode);
  EXPECT_EQ(exitCode, 0u) << Joined(lines);
  std::string expected = "replies " + std::to_string(kEach) + " foreign 0 tags";
  for (std::uint64_t tag : Range(1001, kEach)) expected += " " + std::to_string(tag);
  EXPECT_EQ(LinesWith(second.Out(), "replies "), std::vector<std::string>{expected}) << Joined(lines);

  // The test means something only if the commands came in interleaved: the
  // log's intake lines name our window, then another, then ours again.
  const std::wstring ours = L"Console HWND " + e2e::Hex(console.OwnWindow());
  int changes = 0;
  bool lastOurs = true;
  for (const std::wstring& line : LogOf(console)) {
    if (line.find(L": Console HWND ") == std::wstring::npos) continue;
    const bool isOurs = line.size() >= ours.size() &&
                        line.compare(line.size() - ours.size(), ours.size(), ours) == 0;
    if (isOurs != lastOurs) ++changes;
    lastOurs = isOurs;
  }
  EXPECT_GE(changes, 2) << "the two consoles' commands were not interleaved";

  ASSERT_TRUE(console.ReleaseCloseMutex());
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

// A program sends an empty WM_COPYDATA every 2 s from a window that never
// pumps, as if to draw every reply to itself. The console's replies all
// reach the console, and none is ever sent to that window (which would cost
// the bound each).
TEST(ReplyTarget, EmptyMessagesFromANeverPumpingWindowNeitherTakeNorDelayTheConsolesReplies) {
  constexpr int kCommands = 6;
  GatewayConsole console(UniqueServerName("redirect"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  ToolRun redirector(e2e::StuckSenderExe(),
                     e2e::StuckSenderArguments(console.ProcessWindow(), L"redirect", 2000, 8));
  ASSERT_TRUE(redirector.Started());
  const HWND stuck = e2e::WaitForStuckWindow(redirector.ProcessId());
  ASSERT_NE(stuck, nullptr);
  ASSERT_TRUE(console.WaitForLogLine(L"3: Console HWND " + e2e::Hex(stuck), kTimeoutMs));

  // All queued at once; the console then stays in its first reply's handler
  // for longer than the program's period, so that its empty messages come
  // between the console's commands and their replies.
  bool first = true;
  console.SetReplyHandler([&](const ConsoleReply&) {
    if (!first) return;
    first = false;
    Sleep(4500);
  });
  for (int i = 0; i < kCommands; ++i) ASSERT_EQ(console.SendCommand(kBrowsePCs, BrowseTagged(1 + i)), 1);
  ASSERT_TRUE(console.WaitForReplies(kCommands, kTimeoutMs)) << console.Replies().size() << " of " << kCommands;
  console.SetReplyHandler(nullptr);
  EXPECT_EQ(TagsOf(console.Replies()), Range(1, kCommands));
  DWORD exitCode = 0;
  const std::vector<std::string> lines = redirector.Finish(exitCode);
  const e2e::StuckSenderCounts counts = e2e::ReadStuckSenderCounts(redirector.Out());
  ASSERT_TRUE(counts.m_bRead) << Joined(lines);
  EXPECT_GE(counts.m_nTaken, 3u) << Joined(lines);
  const std::vector<std::wstring> log = LogOf(console);
  EXPECT_GE(e2e::CountLinesEndingWith(log, L"Console HWND " + e2e::Hex(stuck)), 3);
  EXPECT_EQ(
      e2e::CountLinesEndingWith(log, L"Reply to HWND " + e2e::Hex(stuck) + L" not confirmed within 10000 ms"), 0);

  ASSERT_TRUE(console.ReleaseCloseMutex());
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

// Another program adds lines to the log's list box (the system carries
// LB_ADDSTRING across processes). The process's next line brings the list
// back to 500, and it stays there.
TEST(LogCap, LinesAddedFromOutsideDoNotLiftTheCap) {
  GatewayConsole console(UniqueServerName("foreignlines"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const HWND listBox = FindWindowExW(console.ProcessWindow(), nullptr, L"LISTBOX", nullptr);
  ASSERT_NE(listBox, nullptr);
  DWORD_PTR count = 0;
  for (int i = 0; i < 600; ++i) {
    const std::wstring line = L"foreign line " + std::to_wstring(i);
    ASSERT_NE(SendMessageTimeoutW(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()), SMTO_NORMAL,
                                  kTimeoutMs, &count),
              0);
  }
  ASSERT_NE(SendMessageTimeoutW(listBox, LB_GETCOUNT, 0, 0, SMTO_NORMAL, kTimeoutMs, &count), 0);
  ASSERT_EQ(count, 602u);

  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(console.SendCommand(e2e::kUnknownCommand, "x", 1), 1);
    ASSERT_TRUE(console.WaitForReplies(static_cast<std::size_t>(round) + 1, kTimeoutMs));
    ASSERT_NE(SendMessageTimeoutW(listBox, LB_GETCOUNT, 0, 0, SMTO_NORMAL, kTimeoutMs, &count), 0);
    EXPECT_EQ(count, 500u) << "round " << round;
  }
  // The newest line is the process's own.
  const std::vector<std::wstring> log = LogOf(console);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find(L"Got command for server UNKNOWN (3)"), std::wstring::npos);

  ASSERT_TRUE(console.ReleaseCloseMutex());
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

}  // namespace
}  // namespace gwconsole
