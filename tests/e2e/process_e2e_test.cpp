// The real TolvGWComms.exe under Wine, driven from outside by the console
// peer exactly as a console drives it: close mutex, command line, window
// class, WM_COPYDATA both ways, the log list box read across the process
// boundary, exit codes. Every test uses its own server name, so tests run in
// parallel without seeing each other's process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"

namespace gwconsole {
namespace {

using e2e::ExpectFailureReply;
using e2e::GwCommsExe;
using e2e::Hex;
using e2e::kFailStopExit;
using e2e::kTimeoutMs;
using e2e::NoWindowCause;
using e2e::LogOf;
using e2e::StartServing;
using e2e::UniqueServerName;

// --- Start-up ---------------------------------------------------------------

TEST(ProcessStartup, WithoutServerNameEndsWithMinusOneAndNoWindow) {
  // The C runtime skips the program name and the blanks after it, so both
  // give the GUI entry an empty command line.
  for (const wchar_t* tail : {L"", L" ", L"   "}) {
    SCOPED_TRACE(testing::Message() << "blanks after the program name: " << std::wstring(tail).size());
    GatewayConsole console(L"");
    ASSERT_TRUE(console.StartWithCommandLine(GwCommsExe(), L"\"" + GwCommsExe() + L"\"" + tail));
    EXPECT_EQ(console.WaitForWindow(kTimeoutMs), nullptr);
    const auto code = console.WaitForExit(kTimeoutMs);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, kFailStopExit);
  }
}

TEST(ProcessStartup, ServerNameLengthAtTheClassNameLimit) {
  // "TOLVGWCOMMS:" and 87 characters fill the 100-character class name.
  struct Case {
    std::size_t length;
    bool serves;
  };
  for (const Case& c : {Case{87, true}, Case{88, false}, Case{127, false}}) {
    SCOPED_TRACE(testing::Message() << "name length " << c.length);
    std::wstring name = UniqueServerName("len");
    name.resize(c.length, L'N');
    GatewayConsole console(name);
    ASSERT_EQ(console.CreateCloseMutex(), 0u);
    ASSERT_TRUE(console.Start(GwCommsExe()));
    if (c.serves) {
      ASSERT_NE(console.WaitForWindow(kTimeoutMs), nullptr) << NoWindowCause(console);
      EXPECT_TRUE(console.WaitForLogLine(L"1: Start : Server " + name, kTimeoutMs));
      console.SendCommand(3, "x", 1);
      EXPECT_TRUE(console.WaitForReplies(1, kTimeoutMs));
      console.ReleaseCloseMutex();
      EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
    } else {
      EXPECT_EQ(console.WaitForWindow(kTimeoutMs), nullptr);
      const auto code = console.WaitForExit(kTimeoutMs);
      ASSERT_TRUE(code.has_value());
      EXPECT_EQ(*code, kFailStopExit);
    }
  }
}

TEST(ProcessStartup, StartLinesWithTheConsolesMutex) {
  GatewayConsole console(UniqueServerName("start"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const std::vector<std::wstring> expected = {
      L"1: Start : Server " + console.ServerName(),
      L"2: Opened mutex " + console.CloseMutexName(),
  };
  EXPECT_EQ(LogOf(console), expected);
  EXPECT_FALSE(console.IsWindowShown());  // no ShowGWComms in this prefix
}

TEST(ProcessStartup, WithoutTheMutexLogsTheErrorServesAndExitsByMenu) {
  GatewayConsole console(UniqueServerName("nomutex"));
  ASSERT_TRUE(console.Start(GwCommsExe()));
  ASSERT_NE(console.WaitForWindow(kTimeoutMs), nullptr) << NoWindowCause(console);
  ASSERT_TRUE(console.WaitForLogLine(L"2: Error opening mutex " + console.CloseMutexName(), kTimeoutMs));
  EXPECT_EQ(LogOf(console).size(), 2u);

  // Every mutex poll fails, yet commands are still served.
  EXPECT_EQ(console.SendCommand(4, "ab", 2), 1);
  ASSERT_TRUE(console.WaitForReplies(1, kTimeoutMs));
  ExpectFailureReply(console, console.Replies()[0]);

  ASSERT_TRUE(console.PostMenuCommand(105));
  const auto code = console.WaitForExit(kTimeoutMs);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u);
}

// A start that fails for a reason other than Wine's passing internal error is
// not tried again, and the caller still sees the system's own error.
TEST(ProcessStartup, AProgramThatIsNotThereFailsWithTheSystemsError) {
  GatewayConsole console(UniqueServerName("missing"));
  const std::wstring missing = GwCommsExe() + L".not-there.exe";
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(console.Start(missing));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(console.WaitForExit(0).has_value());
}

// --- Commands and replies ---------------------------------------------------

TEST(ProcessCommands, CommandWithoutHandlerGetsFailureReplyAtOnce) {
  struct Case {
    std::uint32_t number;
    std::vector<std::uint8_t> payload;
    std::int32_t logged;  // the number as the log prints it, signed
  };
  const Case cases[] = {
      {3, {0x01, 0x02, 0x03}, 3},
      {4, {0x00}, 4},
      {7, std::vector<std::uint8_t>(300, 0xAB), 7},
      {0x7FFFFFFF, {0x41}, 0x7FFFFFFF},
      {0xFFFFFFFF, {0x41, 0x00}, -1},  // above 5 as unsigned: no handler
  };
  GatewayConsole console(UniqueServerName("unknown"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const std::wstring own = Hex(console.OwnWindow());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.number);
    const std::size_t before = console.Replies().size();
    const int firstLine = static_cast<int>(LogOf(console).size()) + 1;
    EXPECT_EQ(console.SendCommand(c.number, c.payload), 1);
    ASSERT_TRUE(console.WaitForReplies(before + 1, kTimeoutMs));
    ExpectFailureReply(console, console.Replies()[before]);

    const std::vector<std::wstring> log = LogOf(console);
    ASSERT_EQ(log.size(), static_cast<std::size_t>(firstLine + 2));
    const auto at = [&](int n) { return std::to_wstring(n) + L": "; };
    EXPECT_EQ(log[firstLine - 1], at(firstLine) + L"Console HWND " + own);
    EXPECT_EQ(log[firstLine], at(firstLine + 1) + L"Received command " + std::to_wstring(c.logged) + L" data size " +
                                  std::to_wstring(c.payload.size()));
    EXPECT_EQ(log[firstLine + 1],
              at(firstLine + 2) + L"Got command for server UNKNOWN (" + std::to_wstring(c.logged) + L")");
  }
}

TEST(ProcessCommands, EmptyCommandIsNeverAnswered) {
  GatewayConsole console(UniqueServerName("empty"));
  console.SetReplyTracing(true);
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  // cbData 0, with numbers that would otherwise be answered at once.
  EXPECT_EQ(console.SendCommand(3, nullptr, 0), 1);
  EXPECT_EQ(console.SendCommand(0xFFFFFFFF, nullptr, 0), 1);
  // Commands are handled in order: had an empty one been queued, its reply
  // would come before this one's.
  EXPECT_EQ(console.SendCommand(4, "z", 1), 1);
  ASSERT_TRUE(console.WaitForReplies(1, kTimeoutMs));
  ASSERT_EQ(console.Replies().size(), 1u);
  EXPECT_EQ(console.Replies()[0].m_oAnswers, std::optional<std::int32_t>(4));
  ExpectFailureReply(console, console.Replies()[0]);

  const std::wstring own = Hex(console.OwnWindow());
  const std::vector<std::wstring> expected = {
      L"1: Start : Server " + console.ServerName(),
      L"2: Opened mutex " + console.CloseMutexName(),
      L"3: Console HWND " + own,
      L"4: Console HWND " + own,
      L"5: Console HWND " + own,
      L"6: Received command 4 data size 1",
      L"7: Got command for server UNKNOWN (4)",
  };
  EXPECT_EQ(LogOf(console), expected);
}

TEST(ProcessCommands, BurstIsAnsweredWholeAndInOrder) {
  constexpr std::uint32_t kFirst = 1000;
  constexpr std::uint32_t kCount = 1000;
  GatewayConsole console(UniqueServerName("burst"));
  console.SetReplyTracing(true);
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  std::size_t accepted = 0;
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const std::uint32_t number = kFirst + i;
    // Payload sizes vary too, so a mixed-up copy would show in the log.
    const std::vector<std::uint8_t> payload(1 + i % 17, static_cast<std::uint8_t>(i));
    if (console.SendCommand(number, payload) == 1) ++accepted;
  }
  const std::size_t answeredWhileSending = console.Replies().size();
  EXPECT_EQ(accepted, kCount);
  ASSERT_TRUE(console.WaitForReplies(kCount, 120000)) << "only " << console.Replies().size() << " replies";
  EXPECT_EQ(console.Replies().size(), kCount);
  for (std::uint32_t i = 0; i < console.Replies().size(); ++i) {
    const ConsoleReply& reply = console.Replies()[i];
    SCOPED_TRACE(testing::Message() << "reply " << i);
    ExpectFailureReply(console, reply);
    ASSERT_EQ(reply.m_oAnswers, std::optional<std::int32_t>(static_cast<std::int32_t>(kFirst + i)));
  }
  // The log keeps the newest 500 lines: the last command's three lines end it.
  const std::vector<std::wstring> log = LogOf(console);
  ASSERT_EQ(log.size(), 500u);
  const int last = 2 + 3 * static_cast<int>(kCount);
  EXPECT_EQ(log.back(), std::to_wstring(last) + L": Got command for server UNKNOWN (1999)");
  const std::wstring oldest = std::to_wstring(last - 499) + L": ";
  EXPECT_EQ(log.front().substr(0, oldest.size()), oldest);
  std::printf("burst: %zu of %u replies had come while the burst was being sent\n", answeredWhileSending, kCount);
}

// --- Shutdown ---------------------------------------------------------------

TEST(ProcessShutdown, LettingGoOfTheMutexEndsTheProcess) {
  enum class How { kRelease, kAbandon };
  for (How how : {How::kRelease, How::kAbandon}) {
    const char* name = how == How::kRelease ? "release" : "abandon";
    SCOPED_TRACE(name);
    GatewayConsole console(UniqueServerName(name));
    ASSERT_NO_FATAL_FAILURE(StartServing(console));
    console.SendCommand(3, "q", 1);
    ASSERT_TRUE(console.WaitForReplies(1, kTimeoutMs));
    const ULONGLONG letGo = GetTickCount64();
    ASSERT_TRUE(how == How::kRelease ? console.ReleaseCloseMutex() : console.AbandonCloseMutex());
    const auto code = console.WaitForExit(kTimeoutMs);
    const ULONGLONG ended = GetTickCount64();
    ASSERT_TRUE(code.has_value()) << "still running " << kTimeoutMs << " ms after the mutex was let go";
    // The code after a mutex stop carries no meaning, but it is not a fail-stop.
    EXPECT_NE(*code, kFailStopExit);
    std::printf("%s: the process ended %llu ms after the mutex was let go, exit code %lu\n", name,
                static_cast<unsigned long long>(ended - letGo), static_cast<unsigned long>(*code));
    // Nothing is sent to the idle process after the mutex is let go: only
    // its 100 ms tick makes the loop poll again. The next thing that would
    // wake it is the 30-second visibility poll, so an end well before that
    // (with room for a loaded machine) shows the tick at work.
    EXPECT_LT(ended - letGo, 10000u) << "the end waited for something other than the 100 ms tick";
  }
}

TEST(ProcessShutdown, FileExitEndsWithZeroWhileTheMutexIsHeld) {
  GatewayConsole console(UniqueServerName("menuexit"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  ASSERT_TRUE(console.PostMenuCommand(105));
  const auto code = console.WaitForExit(kTimeoutMs);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u);
}

TEST(ProcessShutdown, CommandsQueuedAtTheStopAreDroppedWithoutAFailStop) {
  // Inside the first reply's send the process cannot handle anything: the
  // console queues 300 more commands there and lets go of the mutex. The
  // loop's next poll, right after that first command, ends the process with
  // the 300 unanswered.
  GatewayConsole console(UniqueServerName("dropped"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  std::size_t accepted = 0;
  bool queued = false;
  console.SetReplyHandler([&](const ConsoleReply&) {
    if (queued) return;
    queued = true;
    for (std::uint32_t i = 0; i < 300; ++i) {
      if (console.SendCommand(3, "d", 1) == 1) ++accepted;
    }
    EXPECT_TRUE(console.ReleaseCloseMutex());
  });
  ASSERT_EQ(console.SendCommand(3, "f", 1), 1);
  const auto code = console.WaitForExit(kTimeoutMs);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, kFailStopExit);
  EXPECT_TRUE(queued);
  EXPECT_EQ(accepted, 300u) << "the intake refused some while a reply was being sent";
  ASSERT_EQ(console.Replies().size(), 1u) << "queued commands were answered after the mutex was let go";
  ExpectFailureReply(console, console.Replies()[0]);
}

}  // namespace
}  // namespace gwconsole
