// The real process against senders that do what no well-behaved console
// does: payloads the system cannot hand over, a process-command message sent
// from outside while a reply is being delivered, commands whose sender is no
// other program's window. Each ends with the process still
// serving a plain console.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/gw_commands.h"
#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"

namespace gwconsole {
namespace {

using e2e::ExpectFailureReply;
using e2e::kTimeoutMs;
using e2e::LogOf;
using e2e::kUnknownCommand;
using e2e::StartServing;
using e2e::UniqueServerName;

// Log lines whose text after "<n>: " starts with `prefix`.
std::vector<std::wstring> LinesStartingWith(const std::vector<std::wstring>& log, const std::wstring& prefix) {
  std::vector<std::wstring> found;
  for (const std::wstring& line : log) {
    const std::size_t text = line.find(L": ");
    if (text != std::wstring::npos && line.compare(text + 2, prefix.size(), prefix) == 0) found.push_back(line);
  }
  return found;
}

// A browse whose replies (success or failure alike) echo `value`; its size
// grows with the value, so the log's "data size" names it too.
std::vector<std::uint8_t> BrowseTagged(std::uint64_t value) {
  BrowseRequest request;
  request.m_sText1 = L"tag" + std::wstring(static_cast<std::size_t>(value), L'x');
  request.m_nValue = value;
  request.m_nReplyCode = 40;
  request.m_nObjData = 0xD2;
  return BuildBrowseRequest(request);
}

std::uint64_t TagOf(const ConsoleReply& reply) {
  const auto decoded = DecodeBrowseReply(reply.m_vPayload);
  EXPECT_TRUE(decoded.has_value()) << "not a browse reply, code " << reply.m_nCode;
  return decoded ? decoded->m_nValue : ~std::uint64_t{0};
}

std::vector<std::uint64_t> TagsOf(const std::vector<ConsoleReply>& replies) {
  std::vector<std::uint64_t> tags;
  for (const ConsoleReply& reply : replies) tags.push_back(TagOf(reply));
  return tags;
}

// Sends one WM_COPYDATA to the process's window with any wParam; gives up
// after `ms` (a message the system cannot deliver would block a plain send
// for as long as the process lives). False when it was not delivered.
bool SendCopyData(const GatewayConsole& console, WPARAM sender, std::uint32_t number,
                  const std::vector<std::uint8_t>& payload, std::uint32_t size, DWORD ms) {
  COPYDATASTRUCT copy = {};
  copy.dwData = number;
  copy.cbData = size;
  copy.lpData = const_cast<std::uint8_t*>(payload.data());
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(console.ProcessWindow(), WM_COPYDATA, sender, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL,
                             ms, &result) != 0 &&
         result == 1;
}

// --- Payloads the system cannot hand over ----------------------------------

class OversizedPayload : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(OversizedPayload, IsNotTakenInAndTheProcessServesTheNextCommand) {
  const std::uint32_t size = GetParam();
  GatewayConsole console(UniqueServerName("oversize"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const std::vector<std::uint8_t> payload(size, 0x5A);

  // Under Wine such a message is never delivered; a console that waits for it
  // would wait as long as the process lives, so this one gives up.
  EXPECT_FALSE(SendCopyData(console, reinterpret_cast<WPARAM>(console.OwnWindow()), kUnknownCommand, payload, size, 3000));
  EXPECT_FALSE(console.HasExited());

  ASSERT_EQ(console.SendCommand(kUnknownCommand, "x", 1), 1);
  ASSERT_TRUE(console.WaitForReplies(1, kTimeoutMs));
  ExpectFailureReply(console, console.Replies()[0]);
  EXPECT_TRUE(console.WaitForLogLine(L"4: Received command 3 data size 1", kTimeoutMs));
  EXPECT_FALSE(console.HasExited());

  ASSERT_TRUE(console.ReleaseCloseMutex());
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

INSTANTIATE_TEST_SUITE_P(Sizes, OversizedPayload, ::testing::Values(2u << 20, 16u << 20, 64u << 20),
                         [](const ::testing::TestParamInfo<std::uint32_t>& param) {
                           return std::to_string(param.param >> 20) + "MiB";
                         });

// --- A process-command message from outside, inside a reply -----------------

// The console sends three tagged browses; inside its handler for the first
// reply it sends a fourth and then the process-command message twice, as
// another process may. Nothing may start inside that reply's send: no reply
// arrives while the handler runs, and every command is answered once, in
// order, afterwards.
TEST(ForeignProcessCommand, InsideAReplyStartsNothingAndLosesNothing) {
  GatewayConsole console(UniqueServerName("nest"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const UINT processCommand = RegisterWindowMessageW(L"TOLVGWCOMMS:PROCESSCMD");
  int inHandler = 0;
  int nestedReplies = 0;
  bool sentFromHandler = false;
  console.SetReplyHandler([&](const ConsoleReply&) {
    if (inHandler > 0) ++nestedReplies;
    if (sentFromHandler) return;
    sentFromHandler = true;
    ++inHandler;
    EXPECT_EQ(console.SendCommand(kBrowsePCs, BrowseTagged(4)), 1);
    SendMessageW(console.ProcessWindow(), processCommand, 0, 0);
    SendMessageW(console.ProcessWindow(), processCommand, 0, 0);
    --inHandler;
  });
  for (std::uint64_t tag = 1; tag <= 3; ++tag) ASSERT_EQ(console.SendCommand(kBrowsePCs, BrowseTagged(tag)), 1);

  ASSERT_TRUE(console.WaitForReplies(4, kTimeoutMs)) << console.Replies().size() << " replies";
  console.PumpFor(500);  // a doubled answer would come now
  EXPECT_TRUE(sentFromHandler);
  EXPECT_EQ(nestedReplies, 0) << "a command was handled inside the send of another's reply";

  // Answered in the order the process took them in (the fourth may overtake
  // the third when the first reply came while the third was being sent).
  std::vector<std::uint64_t> arrival;
  for (const std::wstring& line : LinesStartingWith(LogOf(console), L"Received command 1 data size ")) {
    const std::size_t size = std::stoul(line.substr(line.rfind(L' ') + 1));
    for (std::uint64_t tag = 1; tag <= 4; ++tag) {
      if (BrowseTagged(tag).size() == size) arrival.push_back(tag);
    }
  }
  ASSERT_EQ(arrival.size(), 4u);
  EXPECT_EQ(TagsOf(console.Replies()), arrival);
  for (const ConsoleReply& reply : console.Replies()) EXPECT_EQ(reply.m_hFrom, console.ProcessWindow());

  console.SetReplyHandler(nullptr);
  ASSERT_TRUE(console.ReleaseCloseMutex());
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

// --- Commands whose sender is no other program's window ----------------------

// A wParam that is null, names no window, names one of the process's own
// windows or is HWND_BROADCAST: a reply there would come back to the process
// (a browse reply has a payload) or reach nobody, and one to the latest
// console would answer a command that console never sent. Such a command is
// taken in and handled; its reply is dropped with a log line, and the console
// keeps getting the replies to its own commands.
enum class Spoof { kOwnWindow, kListBox, kNull, kBroadcast, kNoWindow };

HWND SpoofedSender(const GatewayConsole& console, Spoof spoof) {
  switch (spoof) {
    case Spoof::kOwnWindow:
      return console.ProcessWindow();
    case Spoof::kListBox:
      return console.LogListBox();
    case Spoof::kNull:
      return nullptr;
    case Spoof::kBroadcast:
      return HWND_BROADCAST;
    case Spoof::kNoWindow:
      break;
  }
  // A handle of the form the system gives out that names no window.
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x00FEDCB0));
}

std::string SpoofName(const ::testing::TestParamInfo<Spoof>& param) {
  static const char* const kNames[] = {"OwnWindow", "ListBox", "Null", "Broadcast", "NoWindow"};
  return kNames[static_cast<int>(param.param)];
}

class UnanswerableSender : public ::testing::TestWithParam<Spoof> {};

TEST_P(UnanswerableSender, IsHandledButNeverAnswered) {
  GatewayConsole console(UniqueServerName("spoof"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const HWND spoofed = SpoofedSender(console, GetParam());
  if (GetParam() == Spoof::kListBox) {
    ASSERT_NE(spoofed, nullptr);
  }
  if (GetParam() == Spoof::kNoWindow) {
    ASSERT_FALSE(IsWindow(spoofed));
  }
  const WPARAM from = reinterpret_cast<WPARAM>(spoofed);

  // Before any console, between its commands, and again after them.
  EXPECT_TRUE(SendCopyData(console, from, kBrowsePCs, BrowseTagged(1), static_cast<std::uint32_t>(BrowseTagged(1).size()), kTimeoutMs));
  ASSERT_EQ(console.SendCommand(kBrowsePCs, BrowseTagged(2)), 1);
  EXPECT_TRUE(SendCopyData(console, from, kBrowsePCs, BrowseTagged(3), static_cast<std::uint32_t>(BrowseTagged(3).size()), kTimeoutMs));
  ASSERT_EQ(console.SendCommand(kBrowsePCs, BrowseTagged(4)), 1);
  const std::vector<std::uint8_t> oneByte(1, 0x1);
  EXPECT_TRUE(SendCopyData(console, from, kUnknownCommand, oneByte, 1, kTimeoutMs));

  ASSERT_TRUE(console.WaitForReplies(2, kTimeoutMs)) << console.Replies().size() << " replies";
  // The last command's dropped reply is the last line the five write.
  const std::wstring lastDropped = L"Reply 6 dropped: HWND " + e2e::Hex(spoofed) + L" is not another program's window";
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  while (LinesStartingWith(LogOf(console), lastDropped).empty() && GetTickCount64() < deadline) console.PumpFor(50);
  console.PumpFor(500);
  EXPECT_EQ(TagsOf(console.Replies()), (std::vector<std::uint64_t>{2, 4}));
  for (const ConsoleReply& reply : console.Replies()) EXPECT_EQ(reply.m_hFrom, console.ProcessWindow());

  // Five commands in, five taken in: no reply came back as a command; each
  // of the three spoofed ones has its dropped reply in the log.
  const std::vector<std::wstring> log = LogOf(console);
  EXPECT_EQ(LinesStartingWith(log, L"Received command ").size(), 5u);
  EXPECT_EQ(LinesStartingWith(log, L"Got command for server ").size(), 5u);
  EXPECT_EQ(LinesStartingWith(log, L"Console HWND " + e2e::Hex(spoofed)).size(), 3u);
  std::size_t dropped = 0;
  for (const std::wstring& line : LinesStartingWith(log, L"Reply ")) {
    if (line.find(L" dropped: HWND " + e2e::Hex(spoofed) + L" is not another program's window") != std::wstring::npos) ++dropped;
  }
  EXPECT_EQ(dropped, 3u);

  ASSERT_TRUE(console.ReleaseCloseMutex());
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

INSTANTIATE_TEST_SUITE_P(Senders, UnanswerableSender,
                         ::testing::Values(Spoof::kOwnWindow, Spoof::kListBox, Spoof::kNull, Spoof::kBroadcast,
                                           Spoof::kNoWindow),
                         SpoofName);

}  // namespace
}  // namespace gwconsole
