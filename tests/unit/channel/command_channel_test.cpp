#include "channel/command_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>

#include <climits>
#include <cstdlib>
#endif

#include "stream/codepage_stream.h"
#include "tests/support/channel_fakes.h"
#include "tests/support/fail_stop_test.h"
#include "tests/support/log_doubles.h"
#include "tests/support/pointer_width.h"
#include "tests/support/wide_text.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

HWND Window(std::uintptr_t value) { return reinterpret_cast<HWND>(value); }
std::string Hex(std::uintptr_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  return text;
}
WPARAM Sender(std::uintptr_t value) { return static_cast<WPARAM>(value); }

// Windows of this process and handles that name no window are listed with
// the fake ownership; every other handle is another program's window, of
// program (handle >> 16) + 1: small handles are all windows of one program.
constexpr std::uintptr_t kOwn = 0x7000;
constexpr std::uintptr_t kOwnListBox = 0x7010;
constexpr std::uintptr_t kOwnOther = 0x7020;
constexpr std::uintptr_t kNoWindow = 0xDEAD0;
DWORD ProgramOf(std::uintptr_t window) { return static_cast<DWORD>(window >> 16) + 1; }
DWORD ProgramOfHandle(HWND window) {
  const auto value = reinterpret_cast<std::uintptr_t>(window);
  return value == 0 ? 0 : ProgramOf(value);
}
RuledOwnership TestOwnership() {
  return RuledOwnership(&ProgramOfHandle, {{Window(kOwn), 0}, {Window(kOwnListBox), 0}, {Window(kOwnOther), 0},
                                           {Window(kNoWindow), 0}});
}

struct HandlerCall {
  std::string handler;
  std::vector<BYTE> bytes;  // the stream's data as the handler saw it
  INT position;
  bool readOnly;
};

const char* HandlerName(CommandHandler handler) {
  switch (handler) {
    case CommandHandler::kBrowse:
      return "DoBrowse";
    case CommandHandler::kGetIPRanges:
      return "DoGetIPRanges";
    case CommandHandler::kGetMessageRecipients:
      return "DoGetMessageRecipients";
  }
  return "?";
}

class FakeHandlers final : public CommandHandlers {
 public:
  void Handle(const CommandRow& row, const CommandCall& call) override {
    m_vRows.push_back(&row);
    m_vServerNames.push_back(call.m_pServerName);
    m_vStates.push_back(call.m_pChannel == nullptr ? std::optional<ChannelState>{} : *call.m_pChannel);
    Record(HandlerName(row.m_eHandler), call.m_stream);
  }

  std::vector<const CommandRow*> m_vRows;
  std::vector<const WCHAR*> m_vServerNames;
  std::vector<std::optional<ChannelState>> m_vStates;

  std::vector<HandlerCall> m_vCalls;
  // Runs inside a handler, before it returns: its stream and its place in
  // the call sequence.
  std::function<void(TolvData&)> m_inside;

 private:
  void Record(const char* name, TolvData& stream) {
    m_vCalls.push_back({name,
                       std::vector<BYTE>(stream.GetData(), stream.GetData() + stream.GetLength()),
                       stream.m_iPos, stream.m_bReadOnly != 0});
    if (m_inside) m_inside(stream);
    m_vCalls.push_back({std::string("end ") + name, {}, 0, false});
  }
};

// Numbers kept without a row (docs/DEVELOPING.md): answered at once with the
// failure reply, which is all the reply and intake tests need of a command.
constexpr std::uint32_t kNoRow = 15;
constexpr std::uint32_t kOtherNoRow = 14;
static_assert(FindCommand(kNoRow) == nullptr && FindCommand(kOtherNoRow) == nullptr,
              "14 and 15 are kept without a row for these tests");

const WCHAR* const kServerName = TOLV_W("srv");
constexpr DWORD kBoundMs = 250;
constexpr DWORD kUnconfirmedBoundMs = 20;

class CommandChannelTest : public ::testing::Test {
 protected:
  explicit CommandChannelTest(const IntakeLimits& limits = kIntakeLimits)
      : m_queue(limits),
        m_replies(m_sender, m_ownership, m_log, kBoundMs, kUnconfirmedBoundMs),
        m_channel(m_queue, m_poster, m_log, m_replies, m_handlers, kServerName) {}

  LRESULT Send(WPARAM sender, ULONG_PTR number, std::vector<BYTE> payload) {
    COPYDATASTRUCT data{};
    data.dwData = number;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.empty() ? nullptr : payload.data();
    const LRESULT result = m_channel.ReceiveCommand(sender, data);
    // The sender's buffer is gone once the message has been handled.
    for (BYTE& b : payload) b = 0xEE;
    return result;
  }

  // What the message loop does with the posted process-command messages.
  void Pump() {
    while (m_poster.m_nPending > 0) {
      --m_poster.m_nPending;
      m_channel.ProcessCommand();
    }
  }

  // Each send's bound, in order.
  std::vector<DWORD> Bounds() const {
    std::vector<DWORD> bounds;
    for (const SentCopyData& sent : m_sender.m_vSent) bounds.push_back(sent.m_nBoundMs);
    return bounds;
  }

  std::vector<std::string> HandlerNames() const {
    std::vector<std::string> names;
    for (const HandlerCall& call : m_handlers.m_vCalls) names.push_back(call.handler);
    return names;
  }

  CommandQueue m_queue;
  CountingPoster m_poster;
  RecordingCopyDataSender m_sender;
  RuledOwnership m_ownership = TestOwnership();
  RecordingLog m_log;
  FakeHandlers m_handlers;
  ConsoleReplies m_replies;
  CommandChannel m_channel;
};

TEST_F(CommandChannelTest, EmptyPayloadLogsSenderOnlyButBecomesReplyTarget) {
  EXPECT_EQ(Send(Sender(0x1000), 0, {0x41}), 1);
  EXPECT_EQ(Send(Sender(0x2abc), 2, {}), 1);

  // Only the first message queued and posted anything.
  EXPECT_EQ(m_poster.m_nPending, 1);
  EXPECT_THAT(m_log.m_vLines, ElementsAre("Console HWND 1000", "Received command 0 data size 1",
                                         "Console HWND 2abc"));
  EXPECT_EQ(m_replies.ReplyTargetOf(1), Window(0x2abc));

  // The queued command's answer goes to the window that sent last.
  m_handlers.m_inside = [this](TolvData&) { m_replies.SendReply(9, nullptr); };
  Pump();
  ASSERT_EQ(m_sender.m_vSent.size(), 1u);
  EXPECT_EQ(m_sender.m_vSent[0].m_hTarget, Window(0x2abc));
  EXPECT_THAT(HandlerNames(), ElementsAre("DoBrowse", "end DoBrowse"));
}

struct DispatchCase {
  ULONG_PTR number;
  const char* handler;  // null: answered at once with the failure reply
  const char* loggedName;
  const char* loggedNumber;
};

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << "command " << c.loggedNumber; }

class DispatchTest : public CommandChannelTest,
                     public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, RoutesByNumberAndLogsNameAndSignedNumber) {
  const DispatchCase& c = GetParam();
  const std::vector<BYTE> payload = {0x01, 0x02, 0x00, 0x7f};
  Send(Sender(0x30), c.number, payload);
  Pump();

  EXPECT_THAT(m_log.m_vLines,
              ElementsAre("Console HWND 30",
                          std::string("Received command ") + c.loggedNumber + " data size 4",
                          std::string("Got command for server ") + c.loggedName + " (" +
                              c.loggedNumber + ")"));
  if (c.handler != nullptr) {
    ASSERT_EQ(m_handlers.m_vCalls.size(), 2u);
    EXPECT_EQ(m_handlers.m_vCalls[0].handler, c.handler);
    EXPECT_EQ(m_handlers.m_vCalls[0].bytes, payload);
    EXPECT_EQ(m_handlers.m_vCalls[0].position, 0);
    EXPECT_TRUE(m_handlers.m_vCalls[0].readOnly);
    // The handler is given its own row, and only what its row uses: the
    // server name the channel was built with, the queue as it is without
    // the command (here empty).
    ASSERT_EQ(m_handlers.m_vRows.size(), 1u);
    const CommandRow* row = FindCommand(CommandNumber(c.number));
    EXPECT_EQ(m_handlers.m_vRows[0], row);
    EXPECT_EQ(m_handlers.m_vServerNames[0], row->Uses(kUsesServerName) ? kServerName : nullptr);
    ASSERT_EQ(m_handlers.m_vStates[0].has_value(), row->Uses(kUsesChannelState));
    if (m_handlers.m_vStates[0]) {
      EXPECT_EQ(m_handlers.m_vStates[0]->m_nQueuedCommands, 0u);
      EXPECT_EQ(m_handlers.m_vStates[0]->m_nQueuedBytes, 0u);
    }
    EXPECT_THAT(m_sender.m_vSent, IsEmpty());
  } else {
    EXPECT_THAT(m_handlers.m_vCalls, IsEmpty());
    ASSERT_EQ(m_sender.m_vSent.size(), 1u);
    const SentCopyData& reply = m_sender.m_vSent[0];
    EXPECT_EQ(reply.m_hTarget, Window(0x30));
    EXPECT_EQ(reply.m_nCode, kGWFailureReply);
    EXPECT_EQ(reply.m_nSize, 0u);
    EXPECT_TRUE(reply.m_bNullData);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, DispatchTest,
    ::testing::Values(DispatchCase{0, "DoBrowse", "eGWBrowseDepartments", "0"},
                      DispatchCase{1, "DoBrowse", "eGWBrowsePCs", "1"},
                      DispatchCase{2, "DoGetIPRanges", "eGWGetIPRanges", "2"},
                      DispatchCase{5, "DoGetMessageRecipients", "UNKNOWN", "5"},
                      DispatchCase{3, nullptr, "UNKNOWN", "3"},
                      DispatchCase{4, nullptr, "UNKNOWN", "4"},
                      DispatchCase{6, nullptr, "UNKNOWN", "6"},
                      DispatchCase{0xFFFFFFFFu, nullptr, "UNKNOWN", "-1"}));

#if !TOLV_POINTERS_32
// A 32-bit process sees only the low half of dwData; the 64-bit one reads
// the same number, in the log and in the dispatch.
INSTANTIATE_TEST_SUITE_P(
    HighBitsIgnored, DispatchTest,
    ::testing::Values(
        DispatchCase{static_cast<ULONG_PTR>(0x100000001ull), "DoBrowse", "eGWBrowsePCs", "1"},
        DispatchCase{static_cast<ULONG_PTR>(0xFFFFFFFF00000002ull), "DoGetIPRanges", "eGWGetIPRanges", "2"},
        DispatchCase{static_cast<ULONG_PTR>(0x8000000000000005ull), "DoGetMessageRecipients", "UNKNOWN", "5"},
        DispatchCase{static_cast<ULONG_PTR>(0x1FFFFFFFFull), nullptr, "UNKNOWN", "-1"},
        DispatchCase{static_cast<ULONG_PTR>(0x10000000Full), nullptr, "UNKNOWN", "15"}));
#endif

TEST_F(CommandChannelTest, HandlerSeesItsOwnCopyOfThePayload) {
  std::vector<BYTE> seen;
  m_handlers.m_inside = [&seen](TolvData& stream) {
    BYTE bytes[3] = {};
    stream.ReadBytes(bytes, 3);
    seen.assign(bytes, bytes + 3);
  };
  Send(Sender(1), 2, {0x10, 0x20, 0x30});  // Send() overwrites its buffer afterwards
  Pump();
  EXPECT_THAT(seen, ElementsAre(0x10, 0x20, 0x30));
}

TEST_F(CommandChannelTest, CommandsQueuedBeforeProcessingRunInArrivalOrderOnePerMessage) {
  Send(Sender(1), 2, {0xA});
  Send(Sender(1), 0, {0xB});
  Send(Sender(1), 5, {0xC});
  ASSERT_EQ(m_poster.m_nPending, 3);

  // One message, one command.
  --m_poster.m_nPending;
  m_channel.ProcessCommand();
  ASSERT_EQ(m_handlers.m_vCalls.size(), 2u);
  EXPECT_EQ(m_handlers.m_vCalls[0].bytes, std::vector<BYTE>{0xA});
  // Entries remain, so one more message is posted behind the two pending.
  EXPECT_EQ(m_poster.m_nPending, 3);

  const std::size_t linesBefore = m_log.m_vLines.size();
  Pump();
  EXPECT_THAT(HandlerNames(),
              ElementsAre("DoGetIPRanges", "end DoGetIPRanges", "DoBrowse", "end DoBrowse",
                          "DoGetMessageRecipients", "end DoGetMessageRecipients"));
  EXPECT_EQ(m_handlers.m_vCalls[2].bytes, std::vector<BYTE>{0xB});
  EXPECT_EQ(m_handlers.m_vCalls[4].bytes, std::vector<BYTE>{0xC});
  // Two more commands gave two more "Got command" lines; the surplus
  // messages found the queue empty and wrote nothing.
  EXPECT_EQ(m_log.m_vLines.size(), linesBefore + 2);
  EXPECT_TRUE(m_queue.IsEmpty());
}

// The window gives the message to default processing itself (its answer is
// held in tests/e2e_reliability/hostile_e2e_test.cpp).
TEST_F(CommandChannelTest, EmptyQueueMessageDoesNothing) {
  m_channel.ProcessCommand();
  EXPECT_THAT(m_log.m_vLines, IsEmpty());
  EXPECT_EQ(m_poster.m_nPending, 0);
  EXPECT_THAT(m_sender.m_vSent, IsEmpty());
  EXPECT_THAT(m_handlers.m_vCalls, IsEmpty());
}

TEST_F(CommandChannelTest, CommandArrivingDuringReplyIsQueuedBehindTheCurrentOne) {
  bool first = true;
  m_handlers.m_inside = [this, &first](TolvData&) {
    if (!first) return;
    first = false;
    // While we wait for the console to take the reply, it sends again.
    m_sender.m_duringSend = [this] { Send(Sender(0xB0), 2, {0x2}); };
    m_replies.SendReply(40, nullptr);
    EXPECT_EQ(HandlerNames().size(), 1u) << "the new command ran inside the current one";
  };
  Send(Sender(0xA0), 0, {0x1});
  Pump();

  EXPECT_THAT(HandlerNames(),
              ElementsAre("DoBrowse", "end DoBrowse", "DoGetIPRanges", "end DoGetIPRanges"));
  EXPECT_EQ(m_handlers.m_vCalls[2].bytes, std::vector<BYTE>{0x2});
  ASSERT_EQ(m_sender.m_vSent.size(), 1u);
  // The reply was addressed before the second sender arrived.
  EXPECT_EQ(m_sender.m_vSent[0].m_hTarget, Window(0xA0));
  EXPECT_EQ(m_replies.ReplyTargetOf(1), Window(0xB0));
}

// Another process sends the process-command message while we wait inside a
// reply's send, with this many commands queued behind the current one (the
// last of them sent from inside that same reply, as a console sends its next
// command from its reply handler).
class ForeignProcessMessageTest : public CommandChannelTest,
                                  public ::testing::WithParamInterface<int> {};

TEST_P(ForeignProcessMessageTest, StartsNothingInsideTheCurrentCommand) {
  const int behind = GetParam();
  bool inHandler = false;
  std::vector<std::string> nested;
  m_handlers.m_inside = [&](TolvData& stream) {
    ASSERT_FALSE(inHandler) << "a command ran inside another";
    inHandler = true;
    BYTE tag = 0;
    stream.ReadBytes(&tag, 1);
    if (tag == 0xA) {
      m_sender.m_duringSend = [&] {
        if (behind > 0) Send(Sender(0x40), 2, {0xD});
        const std::size_t before = HandlerNames().size();
        m_channel.ProcessCommand();
        if (HandlerNames().size() != before) nested.push_back("started");
      };
    }
    m_replies.SendReply(tag, nullptr);
    inHandler = false;
  };
  Send(Sender(0x40), 0, {0xA});
  for (int i = 1; i < behind; ++i) Send(Sender(0x40), 5, {static_cast<BYTE>(0xB + i - 1)});
  Pump();

  EXPECT_THAT(nested, IsEmpty());
  // Each command once, in arrival order; the one sent inside the reply last.
  std::vector<BYTE> order;
  for (const HandlerCall& call : m_handlers.m_vCalls) {
    if (call.handler.rfind("end ", 0) != 0) order.push_back(call.bytes.at(0));
  }
  std::vector<BYTE> expected = {0xA};
  for (int i = 1; i < behind; ++i) expected.push_back(static_cast<BYTE>(0xB + i - 1));
  if (behind > 0) expected.push_back(0xD);
  EXPECT_EQ(order, expected);
  ASSERT_EQ(m_sender.m_vSent.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(m_sender.m_vSent[i].m_nCode, expected[i]);
  EXPECT_TRUE(m_queue.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(QueuedBehind, ForeignProcessMessageTest, ::testing::Values(0, 1, 3));

// A command whose wParam is no other program's window: a reply to it would
// come back to ourselves (our windows, or HWND_BROADCAST, which the system
// fans out to our own window too), go nowhere, or reach a console that did
// not send the command.
struct UnanswerableSenderCase {
  const char* name;
  std::uintptr_t sender;
};

void PrintTo(const UnanswerableSenderCase& c, std::ostream* os) { *os << c.name; }

class UnanswerableSenderTest : public CommandChannelTest,
                               public ::testing::WithParamInterface<UnanswerableSenderCase> {};

TEST_P(UnanswerableSenderTest, IsHandledButItsReplyIsDroppedAndTheTargetKept) {
  const std::uintptr_t sender = GetParam().sender;
  const std::string dropped = "Reply 8 dropped: HWND " + Hex(sender) + " is not another program's window";
  m_handlers.m_inside = [this](TolvData&) { m_replies.SendReply(8, nullptr); };

  // Before any console: taken in, handled, its reply dropped with a line.
  Send(Sender(sender), 0, {0x1});
  Pump();
  EXPECT_THAT(HandlerNames(), ElementsAre("DoBrowse", "end DoBrowse"));
  EXPECT_THAT(m_sender.m_vSent, IsEmpty());
  EXPECT_THAT(m_log.m_vLines, ElementsAre("Console HWND " + Hex(sender), "Received command 0 data size 1",
                                         "Got command for server eGWBrowseDepartments (0)", dropped));
  EXPECT_EQ(m_replies.ReplyTargetOf(1), nullptr);

  // After a console spoke: still dropped, never sent to that console, and
  // the console stays the target for its own commands.
  Send(Sender(0x50), 7, {0x2});
  Send(Sender(sender), 1, {0x3});
  Send(Sender(sender), 0, {});
  Send(Sender(0x50), 2, {0x4});
  m_log.m_vLines.clear();
  Pump();
  ASSERT_EQ(m_sender.m_vSent.size(), 2u);
  EXPECT_EQ(m_sender.m_vSent[0].m_hTarget, Window(0x50));
  EXPECT_EQ(m_sender.m_vSent[0].m_nCode, kGWFailureReply);
  EXPECT_EQ(m_sender.m_vSent[1].m_hTarget, Window(0x50));
  EXPECT_EQ(m_sender.m_vSent[1].m_nCode, 8u);  // the console's own command 2
  EXPECT_EQ(std::count(m_log.m_vLines.begin(), m_log.m_vLines.end(), dropped), 1);
  EXPECT_EQ(m_replies.ReplyTargetOf(1), Window(0x50));
}

INSTANTIATE_TEST_SUITE_P(
    Senders, UnanswerableSenderTest,
    ::testing::Values(UnanswerableSenderCase{"own_window", kOwn},
                      UnanswerableSenderCase{"own_list_box", kOwnListBox},
                      UnanswerableSenderCase{"other_own_window", kOwnOther},
                      UnanswerableSenderCase{"null", 0}, UnanswerableSenderCase{"broadcast", 0xFFFF},
                      UnanswerableSenderCase{"no_window", kNoWindow}),
    [](const ::testing::TestParamInfo<UnanswerableSenderCase>& param) { return std::string(param.param.name); });

// The sender is judged when the command is taken in: a console whose window
// is gone by the time of the reply is still the command's sender.
TEST_F(CommandChannelTest, AnswerabilityIsDecidedAtIntake) {
  m_handlers.m_inside = [this](TolvData&) { m_replies.SendReply(8, nullptr); };
  Send(Sender(0x60), 0, {0x1});
  Send(Sender(kOwn), 0, {0x2});
  Pump();
  ASSERT_EQ(m_sender.m_vSent.size(), 1u);
  EXPECT_EQ(m_sender.m_vSent[0].m_hTarget, Window(0x60));
  EXPECT_EQ(std::count(m_log.m_vLines.begin(), m_log.m_vLines.end(),
                       "Reply 8 dropped: HWND " + Hex(kOwn) + " is not another program's window"),
            1);
}

// --- Bounded sends ------------------------------------------------------------

struct UnconfirmedCase {
  const char* name;
  SendResult result;
  const char* line;  // null: none
  DWORD nextBoundMs;
};

void PrintTo(const UnconfirmedCase& c, std::ostream* os) { *os << c.name; }

class UnconfirmedReplyTest : public CommandChannelTest, public ::testing::WithParamInterface<UnconfirmedCase> {};

TEST_P(UnconfirmedReplyTest, IsLoggedAtMostOnceAndTheNextCommandIsAnswered) {
  m_sender.m_vOutcomes = {GetParam().result};
  Send(Sender(0xA0), kNoRow, {0x1});
  Send(Sender(0xA0), kOtherNoRow, {0x2});
  Pump();
  ASSERT_EQ(m_sender.m_vSent.size(), 2u);
  EXPECT_EQ(m_sender.m_vSent[1].m_hTarget, Window(0xA0));
  EXPECT_THAT(Bounds(), ElementsAre(kBoundMs, GetParam().nextBoundMs));
  const std::string first = std::to_string(kNoRow), second = std::to_string(kOtherNoRow);
  std::vector<std::string> expected = {"Console HWND a0", "Received command " + first + " data size 1",
                                       "Console HWND a0", "Received command " + second + " data size 1",
                                       "Got command for server UNKNOWN (" + first + ")"};
  if (GetParam().line != nullptr) expected.push_back(GetParam().line);
  expected.push_back("Got command for server UNKNOWN (" + second + ")");
  // After a reply it let pass, the window's taking the next is said.
  if (GetParam().nextBoundMs == kUnconfirmedBoundMs) expected.push_back("Reply to HWND a0 confirmed again");
  EXPECT_EQ(m_log.m_vLines, expected);
}

// A console whose window is gone refuses every reply at once: a line for
// each would fill the log when it ends with commands queued.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UnconfirmedReplyTest,
    ::testing::Values(UnconfirmedCase{"timed_out", SendResult{SendOutcome::kNotConfirmed, 1460},
                                      "Reply to HWND a0 not confirmed within 250 ms", kUnconfirmedBoundMs},
                      UnconfirmedCase{"refused", SendResult{SendOutcome::kFailed, 1400}, nullptr, kBoundMs}),
    [](const ::testing::TestParamInfo<UnconfirmedCase>& param) { return std::string(param.param.name); });

// A program sends one command from a window it never pumps again. While the
// process waits out that reply's bound, a console speaks: the console is
// answered afterwards, every command of it, in order.
TEST_F(CommandChannelTest, ConsoleSpeakingDuringAnUnansweredReplyIsAnsweredAfterIt) {
  const std::uintptr_t stuck = 0xB0;
  const std::uintptr_t console = 0xC0;
  m_sender.m_vOutcomes = {SendResult{SendOutcome::kNotConfirmed, 1460}};
  m_sender.m_duringSend = [&] {
    for (BYTE tag = 1; tag <= 3; ++tag) Send(Sender(console), kNoRow, {tag});
  };
  Send(Sender(stuck), kNoRow, {0x0});
  Pump();

  ASSERT_EQ(m_sender.m_vSent.size(), 4u);
  EXPECT_EQ(m_sender.m_vSent[0].m_hTarget, Window(stuck));
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(m_sender.m_vSent[i].m_hTarget, Window(console)) << "reply " << i;
  EXPECT_EQ(std::count(m_log.m_vLines.begin(), m_log.m_vLines.end(), "Reply to HWND b0 not confirmed within 250 ms"), 1);
  EXPECT_EQ(std::count_if(m_log.m_vLines.begin(), m_log.m_vLines.end(),
                          [](const std::string& line) { return line.rfind("Reply ", 0) == 0; }),
            1);
  EXPECT_TRUE(m_queue.IsEmpty());
}

TEST_F(CommandChannelTest, EveryReplyGoesToTheLatestSender) {
  Send(Sender(0xA), 0, {0x1});
  Send(Sender(0xB), 7, {0x2});
  m_handlers.m_inside = [this](TolvData&) { m_replies.SendReply(3, nullptr); };
  Pump();
  ASSERT_EQ(m_sender.m_vSent.size(), 2u);
  EXPECT_EQ(m_sender.m_vSent[0].m_hTarget, Window(0xB));  // answers A's command
  EXPECT_EQ(m_sender.m_vSent[0].m_nCode, 3u);
  EXPECT_EQ(m_sender.m_vSent[1].m_hTarget, Window(0xB));
  EXPECT_EQ(m_sender.m_vSent[1].m_nCode, kGWFailureReply);
}

TEST_F(CommandChannelTest, ReplyCarriesTheStreamsValidBytes) {
  Send(Sender(0x55), 0, {0x1});
  m_handlers.m_inside = [this](TolvData&) {
    TolvData reply;
    reply.Write32(static_cast<std::uint32_t>(0x04030201));
    reply.WriteText("hi");
    m_replies.SendReply(12, &reply);
  };
  Pump();
  ASSERT_EQ(m_sender.m_vSent.size(), 1u);
  const SentCopyData& reply = m_sender.m_vSent[0];
  EXPECT_EQ(reply.m_hTarget, Window(0x55));
  EXPECT_EQ(reply.m_nCode, 12u);
  EXPECT_EQ(reply.m_nSize, 7u);
  EXPECT_THAT(reply.m_vBytes, ElementsAre(1, 2, 3, 4, 'h', 'i', 0));
}

TEST_F(CommandChannelTest, ReplyFromBrokenStreamEndsTheProcess) {
  EXPECT_FAIL_STOP({
    TolvData reply;
    reply.WriteText("abc");
    reply.m_iPos = reply.m_nLen + 1;
    m_replies.SendReply(1, &reply);
  });
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// The intake copies every payload; a copy that cannot be had leaves an entry
// without payload, which the intake refuses, rather than copying into
// nothing or ending the process. The child caps its address space so the
// allocation fails; the sanitizers' allocator reports such a failure
// itself, so the case runs in the plain build only.
TEST(CommandEntryDeathTest, PayloadCopyThatCannotBeAllocatedLeavesNoPayload) {
  static const BYTE kPayload[1] = {0x7};
  EXPECT_EXIT(
      {
        rlimit cap{};
        cap.rlim_cur = cap.rlim_max = rlim_t{1} << 30;
        if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
        // The size asks for more than the cap; only the failed allocation
        // keeps the copy from reading past the one-byte payload.
        CommandEntry entry(1, kPayload, static_cast<DWORD>(INT_MAX), CommandSender{nullptr, 0});
        std::_Exit(entry.HasPayload() || entry.m_pCopy != nullptr ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif


// --- Replies per program --------------------------------------------------------

// Windows of three programs: two consoles and one that only sends empty
// messages to draw replies to itself.
constexpr std::uintptr_t kConsoleA = 0x100A0;    // program 2
constexpr std::uintptr_t kConsoleA2 = 0x100A8;   // program 2, another window
constexpr std::uintptr_t kConsoleB = 0x200B0;    // program 3
constexpr std::uintptr_t kRedirector = 0x300C0;  // program 4

TEST_F(CommandChannelTest, EachProgramsRepliesGoToItsOwnLatestWindow) {
  m_handlers.m_inside = [this](TolvData& stream) {
    BYTE tag = 0;
    stream.ReadBytes(&tag, 1);
    m_replies.SendReply(tag, nullptr);
  };
  // Interleaved, with another program's empty messages between.
  Send(Sender(kConsoleA), 0, {1});
  Send(Sender(kConsoleB), 0, {2});
  Send(Sender(kRedirector), 0, {});
  Send(Sender(kConsoleA), 0, {3});
  Send(Sender(kRedirector), 0, {});
  Send(Sender(kConsoleB), 0, {4});
  // A names the window it wants its replies in, as a console may.
  Send(Sender(kConsoleA2), 0, {});
  Send(Sender(kRedirector), 0, {});
  Pump();

  std::vector<std::pair<HWND, ULONG_PTR>> sent;
  for (const SentCopyData& reply : m_sender.m_vSent) sent.emplace_back(reply.m_hTarget, reply.m_nCode);
  const std::vector<std::pair<HWND, ULONG_PTR>> expected = {
      {Window(kConsoleA2), 1}, {Window(kConsoleB), 2}, {Window(kConsoleA2), 3}, {Window(kConsoleB), 4}};
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(m_replies.ReplyTargetOf(ProgramOf(kRedirector)), Window(kRedirector));
}

TEST(ProgramReplyTargetsTest, ForgetsTheProgramHeardFromLongestAgoWhenFull) {
  ProgramReplyTargets targets;
  for (DWORD program = 1; program <= ProgramReplyTargets::kMostPrograms; ++program) {
    targets.Note(program, Window(program << 4));
  }
  targets.Note(1, Window(0x11));  // program 1 speaks again: 2 is now the oldest
  targets.Note(9999, Window(0x99990));
  EXPECT_EQ(targets.TargetOf(1), Window(0x11));
  EXPECT_EQ(targets.TargetOf(2), nullptr);
  EXPECT_EQ(targets.TargetOf(3), Window(3 << 4));
  EXPECT_EQ(targets.TargetOf(9999), Window(0x99990));
}

// A command of a program forgotten since is answered where it came from.
TEST_F(CommandChannelTest, ForgottenProgramIsAnsweredToTheCommandsOwnWindow) {
  Send(Sender(kConsoleA), kNoRow, {1});
  for (std::uintptr_t program = 0; program < ProgramReplyTargets::kMostPrograms; ++program) {
    Send(Sender((program + 0x10) << 16), kNoRow, {});
  }
  ASSERT_EQ(m_replies.ReplyTargetOf(ProgramOf(kConsoleA)), nullptr);
  Pump();
  ASSERT_EQ(m_sender.m_vSent.size(), 1u);
  EXPECT_EQ(m_sender.m_vSent[0].m_hTarget, Window(kConsoleA));
}

// --- Windows that do not take their replies ----------------------------------------

// Twenty commands from a window that never takes a reply: the first waits
// the bound, the others the short bound and not at all once the system calls
// the window hung; each says so. The console's command waits the full bound.
TEST_F(CommandChannelTest, WindowThatLetABoundPassCostsTheShortBoundUntilItTakesOneAgain) {
  const SendResult timedOut{SendOutcome::kNotConfirmed, 1460};
  m_sender.m_vOutcomes.assign(20, timedOut);
  for (BYTE tag = 1; tag <= 20; ++tag) Send(Sender(kRedirector), kNoRow, {tag});
  Send(Sender(kConsoleA), kNoRow, {21});
  Pump();

  ASSERT_EQ(m_sender.m_vSent.size(), 21u);
  EXPECT_EQ(m_sender.m_vSent[0].m_nBoundMs, kBoundMs);
  EXPECT_FALSE(m_sender.m_vSent[0].m_bGiveUpIfHung);
  for (std::size_t i = 1; i < 20; ++i) {
    EXPECT_EQ(m_sender.m_vSent[i].m_nBoundMs, kUnconfirmedBoundMs) << "reply " << i;
    EXPECT_TRUE(m_sender.m_vSent[i].m_bGiveUpIfHung) << "reply " << i;
  }
  EXPECT_EQ(m_sender.m_vSent[20].m_nBoundMs, kBoundMs);  // the console's
  EXPECT_FALSE(m_sender.m_vSent[20].m_bGiveUpIfHung);
  EXPECT_EQ(
      std::count(m_log.m_vLines.begin(), m_log.m_vLines.end(), "Reply to HWND 300c0 not confirmed within 250 ms"), 1);
  EXPECT_EQ(std::count(m_log.m_vLines.begin(), m_log.m_vLines.end(),
                       "Reply to HWND 300c0 not confirmed within 20 ms: it took none since one was not"),
            19);

  // It takes one again: said once, and its next reply has the whole bound.
  m_log.m_vLines.clear();
  Send(Sender(kRedirector), kNoRow, {22});
  Send(Sender(kRedirector), kNoRow, {23});
  Pump();
  ASSERT_EQ(m_sender.m_vSent.size(), 23u);
  EXPECT_EQ(m_sender.m_vSent[21].m_nBoundMs, kUnconfirmedBoundMs);
  EXPECT_EQ(m_sender.m_vSent[22].m_nBoundMs, kBoundMs);
  EXPECT_EQ(std::count(m_log.m_vLines.begin(), m_log.m_vLines.end(), "Reply to HWND 300c0 confirmed again"), 1);
}

// A window that is gone refuses the reply; should its handle come back as
// another window, that window starts with the whole bound.
TEST_F(CommandChannelTest, WindowGoneIsForgottenAsUnconfirmed) {
  m_sender.m_vOutcomes = {SendResult{SendOutcome::kNotConfirmed, 1460}, SendResult{SendOutcome::kFailed, 1400}};
  for (BYTE tag = 1; tag <= 3; ++tag) Send(Sender(kRedirector), kNoRow, {tag});
  Pump();
  EXPECT_THAT(Bounds(), ElementsAre(kBoundMs, kUnconfirmedBoundMs, kBoundMs));
}

TEST(UnconfirmedWindowsTest, ForgetsTheOldestWhenFull) {
  UnconfirmedWindows windows;
  for (std::uintptr_t w = 1; w <= UnconfirmedWindows::kMostWindows + 1; ++w) windows.Add(Window(w));
  EXPECT_FALSE(windows.Contains(Window(1)));
  EXPECT_TRUE(windows.Contains(Window(2)));
  EXPECT_TRUE(windows.Contains(Window(UnconfirmedWindows::kMostWindows + 1)));
}

// --- Intake limits -------------------------------------------------------------

// Limits small enough to reach: 100 bytes and 8 commands in all, a share of
// 40 bytes and 3 commands.
constexpr IntakeLimits kSmallLimits{100, 8, 40, 3};

class IntakeLimitTest : public CommandChannelTest {
 protected:
  IntakeLimitTest() : CommandChannelTest(kSmallLimits) {}

  std::size_t Queued() {
    std::size_t queued = 0;
    while (!m_queue.IsEmpty()) {
      m_queue.TakeFront();
      ++queued;
    }
    return queued;
  }
};

struct ShareCase {
  const char* name;
  std::vector<std::size_t> sizes;  // sent in turn from one program
  std::size_t taken;               // the first this many are taken in
  const char* reason;
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class IntakeShareTest : public IntakeLimitTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(IntakeShareTest, RefusesBeyondTheShareQueuesNothingAndLogsTwoLines) {
  const ShareCase& c = GetParam();
  std::vector<LRESULT> results;
  for (std::size_t size : c.sizes)
    results.push_back(Send(Sender(kRedirector), kNoRow, std::vector<BYTE>(size, 0x5)));
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], i < c.taken ? 1 : 0) << "command " << i;
  EXPECT_EQ(m_poster.m_nPending, static_cast<int>(c.taken));
  const std::size_t refusedCount = c.sizes.size() - c.taken;
  std::size_t refusedBytes = 0;
  for (std::size_t i = c.taken; i < c.sizes.size(); ++i) refusedBytes += c.sizes[i];

  // The first refusal is named; the rest are counted.
  const std::string first = "Command " + std::to_string(kNoRow) + " of " + std::to_string(c.sizes[c.taken]) +
                            " bytes from HWND 300c0 (process 4) refused: " + c.reason;
  EXPECT_EQ(std::count(m_log.m_vLines.begin(), m_log.m_vLines.end(), first), 1);
  EXPECT_EQ(m_log.m_vLines.size(), 2 * c.taken + 1);
  // Another program still gets in.
  EXPECT_EQ(Send(Sender(kConsoleA), kNoRow, {0x1}), 1);
  // The run ends (with its count) when the queue has emptied.
  Pump();
  EXPECT_EQ(m_log.m_vLines.back(), "Refused " + std::to_string(refusedCount) + " commands (" +
                                      std::to_string(refusedBytes >> 10) + " KiB) from process 4");
  EXPECT_EQ(m_sender.m_vSent.size(), c.taken + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Shares, IntakeShareTest,
    ::testing::Values(ShareCase{"commands", {1, 1, 1, 1, 1, 1}, 3, "its program holds its share of the queue"},
                      ShareCase{"bytes", {30, 10, 1, 20, 5}, 2, "its program holds its share of the queue"},
                      ShareCase{"one_beyond_the_share", {41}, 0, "its program holds its share of the queue"}),
    [](const ::testing::TestParamInfo<ShareCase>& param) { return std::string(param.param.name); });

// Programs that each stay within their share fill the queue; then everyone
// is refused until it drains, and a refused program gets in again after.
TEST_F(IntakeLimitTest, QueueFullRefusesEveryoneUntilItDrains) {
  for (std::uintptr_t program = 0; program < 3; ++program) {
    for (int i = 0; i < 3; ++i) {
      const LRESULT taken = Send(Sender((program + 5) << 16), kNoRow, std::vector<BYTE>(10, 0x1));
      EXPECT_EQ(taken, program * 3 + static_cast<std::uintptr_t>(i) < 8 ? 1 : 0) << "program " << program << " command " << i;
    }
  }
  EXPECT_EQ(Send(Sender(kConsoleA), kNoRow, {0x1}), 0);
  EXPECT_THAT(m_log.m_vLines,
              ::testing::Contains("Command " + std::to_string(kNoRow) +
                                  " of 1 bytes from HWND 100a0 (process 2) refused: the queue is full"));
  // A different program's refusal ends the run before it with its count.
  EXPECT_THAT(m_log.m_vLines, ::testing::Contains("Refused 1 commands (0 KiB) from process 8"));

  m_poster.m_nPending = 0;
  m_channel.ProcessCommand();
  EXPECT_EQ(Send(Sender(kConsoleA), kNoRow, {0x1}), 1);
  EXPECT_EQ(m_log.m_vLines.back(), "Received command " + std::to_string(kNoRow) + " data size 1");
  EXPECT_THAT(m_log.m_vLines, ::testing::Contains("Refused 1 commands (0 KiB) from process 2"));
  EXPECT_EQ(Queued(), 8u);
}

// An empty message is never refused: it queues nothing.
TEST_F(IntakeLimitTest, EmptyMessageIsTakenWhileItsProgramIsRefused) {
  for (int i = 0; i < 4; ++i) Send(Sender(kRedirector), kNoRow, {0x1});
  EXPECT_EQ(Send(Sender(kRedirector), kNoRow, {}), 1);
  EXPECT_EQ(m_log.m_vLines.back(), "Console HWND 300c0");
}

// Whatever was refused, the queue's own bookkeeping goes back to nothing.
TEST(CommandQueueTest, HoldingsReturnToNothingWhenTheQueueEmpties) {
  CommandQueue queue(kSmallLimits);
  static const BYTE kBytes[40] = {};
  for (int round = 0; round < 3; ++round) {
    for (DWORD program = 1; program <= 2; ++program) {
      ASSERT_EQ(queue.Admit(program, 30), Admission::kAdmitted);
      queue.Append(CommandEntry(3, kBytes, 30, CommandSender{Window(program), program}));
    }
    EXPECT_EQ(queue.Admit(3, 41), Admission::kQueueFull);
    EXPECT_EQ(queue.Admit(1, 10), Admission::kAdmitted);
    queue.Append(CommandEntry(3, kBytes, 5, CommandSender{Window(1), 1}));
    EXPECT_EQ(queue.Admit(1, 6), Admission::kShareFull);
    EXPECT_EQ(queue.Admit(2, 6), Admission::kAdmitted);
    EXPECT_EQ(queue.Bytes(), 65u);
    while (!queue.IsEmpty()) queue.TakeFront();
    EXPECT_EQ(queue.Bytes(), 0u);
    EXPECT_EQ(queue.Admit(1, 40), Admission::kAdmitted);
  }
}

}  // namespace
