// The real process against peers that do not take their replies: a program
// that sends one command and never pumps again, a console that hangs inside
// its reply handler, and a console that is only busy for a while. The
// process waits at most its reply bound (10 s) for each reply, so these tests
// take that long; none asserts a time, only what arrives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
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
using e2e::kUnknownCommand;
using e2e::LogOf;
using e2e::StartServing;
using e2e::UniqueServerName;

// The process's bound on one reply's send, as it logs it.
constexpr DWORD kReplyBoundMs = 10000;
// Long enough for every reply held up behind one unanswered reply.
constexpr DWORD kPastTheBoundMs = kReplyBoundMs + kTimeoutMs;

std::wstring NotConfirmedLine(HWND target) {
  return L"Reply to HWND " + e2e::Hex(target) + L" not confirmed within 10000 ms";
}

bool LogHasLineEndingWith(const std::vector<std::wstring>& log, const std::wstring& text) {
  for (const std::wstring& line : log) {
    if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
  }
  return false;
}

// Pumps until the log holds `count` lines ending with `text` (or the time is up).
bool WaitForLogCount(GatewayConsole& console, const std::wstring& text, int count, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    const auto log = console.ReadLog();
    if (log && e2e::CountLinesEndingWith(*log, text) >= count) return true;
    if (GetTickCount64() >= deadline) return false;
    console.PumpFor(50);
  }
}

// A browse whose reply echoes `value`, success or failure alike.
std::vector<std::uint8_t> BrowseTagged(std::uint64_t value) { return e2e::TaggedBrowse(L"busy", value); }


// Another program on the desktop: a window on a thread of its own that sends
// the process one command and then, as told, never pumps again or hangs
// inside the handler of the reply. Let go (and its thread joined) when the
// object goes, after which it pumps what is left and ends.
class UnresponsivePeer {
 public:
  enum class Mode { kNeverPumps, kHangsInReply };

  // In kHangsInReply, the reply's handler returns after hangMs at the latest.
  UnresponsivePeer(HWND process, Mode mode, DWORD hangMs = INFINITE)
      : m_hProcess(process), m_eMode(mode), m_nHangMs(hangMs), m_hSent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        m_hRelease(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_thread([this] { Run(); }) {
    WaitForSingleObject(m_hSent.Get(), kTimeoutMs);
  }
  ~UnresponsivePeer() {
    SetEvent(m_hRelease.Get());
    m_thread.join();
  }
  UnresponsivePeer(const UnresponsivePeer&) = delete;
  UnresponsivePeer& operator=(const UnresponsivePeer&) = delete;

  HWND Window() const { return m_hWindow; }
  LRESULT SendResult() const { return m_nSendResult; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<UnresponsivePeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && self != nullptr && self->m_eMode == Mode::kHangsInReply) {
      WaitForSingleObject(self->m_hRelease.Get(), self->m_nHangMs);
      return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  void Run() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TolvUnresponsivePeer";
    RegisterClassW(&windowClass);  // fails harmlessly when another peer registered it
    m_hWindow = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    SetWindowLongPtrW(m_hWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    COPYDATASTRUCT copy = {};
    copy.dwData = kUnknownCommand;
    static const std::uint8_t kByte = 0x33;
    copy.cbData = 1;
    copy.lpData = const_cast<std::uint8_t*>(&kByte);
    m_nSendResult = SendMessageW(m_hProcess, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWindow),
                                 reinterpret_cast<LPARAM>(&copy));
    SetEvent(m_hSent.Get());
    if (m_eMode == Mode::kNeverPumps) {
      WaitForSingleObject(m_hRelease.Get(), INFINITE);  // no message is handled meanwhile
    } else {
      while (MsgWaitForMultipleObjects(1, &m_hRelease.m_hEvent, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      }
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    DestroyWindow(m_hWindow);
  }

  // A kernel handle the thread's wait can take the address of.
  struct Event {
    explicit Event(HANDLE handle) : m_hEvent(handle) {}
    ~Event() { CloseHandle(m_hEvent); }
    HANDLE Get() const { return m_hEvent; }
    HANDLE m_hEvent;
  };

  HWND m_hProcess;
  Mode m_eMode;
  DWORD m_nHangMs;
  Event m_hSent;
  Event m_hRelease;
  HWND m_hWindow = nullptr;
  LRESULT m_nSendResult = 0;
  std::thread m_thread;  // last: starts once everything it uses exists
};

class UnresponsivePeerTest : public ::testing::TestWithParam<UnresponsivePeer::Mode> {};

// The peer's command is being answered (its reply's send has begun) before
// the console speaks; the console's commands are answered once the bound has
// passed, every one, in order, and the process still stops by the mutex.
TEST_P(UnresponsivePeerTest, CostsOneBoundAndTheConsoleIsAnsweredAfterIt) {
  GatewayConsole console(UniqueServerName("unresponsive"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  UnresponsivePeer peer(console.ProcessWindow(), GetParam());
  ASSERT_EQ(peer.SendResult(), 1);
  ASSERT_TRUE(console.WaitForLogLine(L"5: Got command for server UNKNOWN (3)", kTimeoutMs));

  for (std::uint64_t tag = 1; tag <= 6; ++tag) ASSERT_EQ(console.SendCommand(kBrowsePCs, BrowseTagged(tag)), 1);
  ASSERT_TRUE(console.WaitForReplies(6, kPastTheBoundMs)) << console.Replies().size() << " of 6 replies";
  EXPECT_EQ(TagsOf(console.Replies()), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
  for (const ConsoleReply& reply : console.Replies()) EXPECT_EQ(reply.m_hFrom, console.ProcessWindow());
  EXPECT_TRUE(LogHasLineEndingWith(LogOf(console), NotConfirmedLine(peer.Window())));

  // And what the console sends after that, too.
  ASSERT_EQ(console.SendCommand(kUnknownCommand, "x", 1), 1);
  ASSERT_TRUE(console.WaitForReplies(7, kTimeoutMs));
  e2e::ExpectFailureReply(console, console.Replies()[6]);

  ASSERT_TRUE(console.ReleaseCloseMutex());
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

INSTANTIATE_TEST_SUITE_P(Peers, UnresponsivePeerTest,
                         ::testing::Values(UnresponsivePeer::Mode::kNeverPumps, UnresponsivePeer::Mode::kHangsInReply),
                         [](const ::testing::TestParamInfo<UnresponsivePeer::Mode>& param) {
                           return param.param == UnresponsivePeer::Mode::kNeverPumps ? "NeverPumps" : "HangsInReply";
                         });

// Another program sends 20 commands from a window that never pumps. The
// first reply waits the bound; the other 19 are not waited for again (the
// short bound, and none while the system calls the window hung), each with
// its line. The console, which speaks right after them, is answered within
// far less than the 20 bounds that waiting for each would cost.
TEST(NeverPumpingWindow, TwentyCommandsCostAboutOneBound) {
  constexpr int kCommands = 20;
  GatewayConsole console(UniqueServerName("twentystuck"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  ToolRun stuckProgram(e2e::StuckSenderExe(),
                       e2e::StuckSenderArguments(console.ProcessWindow(), L"commands", kCommands, 90));
  ASSERT_TRUE(stuckProgram.Started());
  const HWND stuck = e2e::WaitForStuckWindow(stuckProgram.ProcessId());
  ASSERT_NE(stuck, nullptr);
  // All twenty are in before the console speaks.
  const std::wstring fromStuck = L"Console HWND " + e2e::Hex(stuck);
  ASSERT_TRUE(WaitForLogCount(console, fromStuck, kCommands, kTimeoutMs));
  const ULONGLONG start = GetTickCount64();
  ASSERT_EQ(console.SendCommand(kBrowsePCs, BrowseTagged(1)), 1);
  // Two bounds and the usual margin: waiting out each of the twenty replies
  // would take ten times as long.
  ASSERT_TRUE(console.WaitForReplies(1, 2 * kReplyBoundMs + kTimeoutMs)) << "the console's reply did not come";
  std::printf("twenty stuck replies: the console answered after %llu ms\n",
              static_cast<unsigned long long>(GetTickCount64() - start));
  EXPECT_EQ(TagsOf(console.Replies()), (std::vector<std::uint64_t>{1}));

  const std::wstring shortLine = L"Reply to HWND " + e2e::Hex(stuck) +
                                 L" not confirmed within 500 ms: it took none since one was not";
  EXPECT_TRUE(WaitForLogCount(console, shortLine, kCommands - 1, kTimeoutMs));
  const std::vector<std::wstring> log = LogOf(console);
  EXPECT_EQ(e2e::CountLinesEndingWith(log, NotConfirmedLine(stuck)), 1);
  EXPECT_EQ(e2e::CountLinesEndingWith(log, shortLine), kCommands - 1);

  ASSERT_TRUE(console.ReleaseCloseMutex());
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

// A console that does not pump for 7 s, more than the time after which the
// system calls a window hung and less than the bound, loses no reply: they
// all arrive, in order, whether it was busy inside a reply's handler or
// elsewhere.
constexpr DWORD kBusyMs = 7000;

TEST(BusyConsole, InsideItsReplyHandlerLosesNoReply) {
  GatewayConsole console(UniqueServerName("busyreply"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  bool busy = false;
  console.SetReplyHandler([&](const ConsoleReply&) {
    if (busy) return;
    busy = true;
    Sleep(kBusyMs);
  });
  for (std::uint64_t tag = 1; tag <= 4; ++tag) ASSERT_EQ(console.SendCommand(kBrowsePCs, BrowseTagged(tag)), 1);
  ASSERT_TRUE(console.WaitForReplies(4, kPastTheBoundMs)) << console.Replies().size() << " of 4 replies";
  console.PumpFor(300);
  EXPECT_EQ(TagsOf(console.Replies()), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_FALSE(LogHasLineEndingWith(LogOf(console), NotConfirmedLine(console.OwnWindow())));

  console.SetReplyHandler(nullptr);
  ASSERT_TRUE(console.ReleaseCloseMutex());
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

// Busy elsewhere, and the process gets to the console's reply only after
// the console has not pumped for some 6 s (it first waits on another peer
// that takes 6 s over its own reply): the reply still arrives once the
// console pumps again, within the bound.
TEST(BusyConsole, ElsewhereWhileTheProcessIsHeldUpLosesNoReply) {
  GatewayConsole console(UniqueServerName("busyelse"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  UnresponsivePeer slow(console.ProcessWindow(), UnresponsivePeer::Mode::kHangsInReply, 6000);
  ASSERT_TRUE(console.WaitForLogLine(L"5: Got command for server UNKNOWN (3)", kTimeoutMs));
  ASSERT_EQ(console.SendCommand(kBrowsePCs, BrowseTagged(1)), 1);
  Sleep(9000);  // no message is handled meanwhile
  ASSERT_TRUE(console.WaitForReplies(1, kPastTheBoundMs)) << "the reply was lost";
  EXPECT_EQ(TagsOf(console.Replies()), (std::vector<std::uint64_t>{1}));
  const std::vector<std::wstring> log = LogOf(console);
  EXPECT_FALSE(LogHasLineEndingWith(log, NotConfirmedLine(console.OwnWindow())));
  EXPECT_FALSE(LogHasLineEndingWith(log, NotConfirmedLine(slow.Window())));

  ASSERT_TRUE(console.ReleaseCloseMutex());
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

}  // namespace
}  // namespace gwconsole
