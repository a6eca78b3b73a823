#include "shell/command_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>

#include <climits>
#include <cstdlib>
#endif

#include "stream/codepage_stream.h"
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

struct SentReply {
  HWND target;
  ULONG_PTR code;
  DWORD size;
  bool nullData;
  std::vector<BYTE> bytes;
};

// Records what the channel asks of the window system. Posted messages are
// only counted, as a real queue would hold them, and delivered by Pump().
// Windows of this process and handles that name no window are listed; every
// other handle is another program's window.
class FakeWindow final : public CommandPoster, public CopyDataSender, public WindowOwnership {
 public:
  static constexpr std::uintptr_t kOwn = 0x7000;
  static constexpr std::uintptr_t kOwnListBox = 0x7010;
  static constexpr std::uintptr_t kOwnOther = 0x7020;
  static constexpr std::uintptr_t kNoWindow = 0xDEAD0;

  void PostProcessCommand() override { ++m_pending; }
  bool IsAnotherProgramsWindow(HWND window) const override {
    const auto value = reinterpret_cast<std::uintptr_t>(window);
    return value != 0 && value != kOwn && value != kOwnListBox && value != kOwnOther && value != kNoWindow;
  }
  SendResult SendCopyData(HWND target, const COPYDATASTRUCT& data, DWORD boundMs) override {
    m_bounds.push_back(boundMs);
    SentReply reply{target, data.dwData, data.cbData, data.lpData == nullptr, {}};
    if (data.lpData != nullptr) {
      const BYTE* bytes = static_cast<const BYTE*>(data.lpData);
      reply.bytes.assign(bytes, bytes + data.cbData);
    }
    m_replies.push_back(reply);
    // Inside the real send, the console's next command can arrive.
    if (m_duringSend) {
      auto hook = std::move(m_duringSend);
      m_duringSend = nullptr;
      hook();
    }
    if (m_outcomes.empty()) return SendResult{SendOutcome::kDelivered, 0};
    const SendResult result = m_outcomes.front();
    m_outcomes.erase(m_outcomes.begin());
    return result;
  }
  int m_pending = 0;
  std::vector<SentReply> m_replies;
  std::vector<DWORD> m_bounds;  // each send's bound
  std::function<void()> m_duringSend;
  // What the next sends report, in turn; delivered once these run out.
  std::vector<SendResult> m_outcomes;
};

struct HandlerCall {
  std::string handler;
  std::vector<BYTE> bytes;  // the stream's data as the handler saw it
  INT position;
  bool readOnly;
};

class FakeHandlers final : public CommandHandlers {
 public:
  void DoBrowse(TolvData& stream) override { Record("DoBrowse", stream); }
  void DoGetIPRanges(TolvData& stream) override { Record("DoGetIPRanges", stream); }
  void DoGetMessageRecipients(TolvData& stream) override {
    Record("DoGetMessageRecipients", stream);
  }

  std::vector<HandlerCall> m_calls;
  // Runs inside a handler, before it returns: its stream and its place in
  // the call sequence.
  std::function<void(TolvData&)> m_inside;

 private:
  void Record(const char* name, TolvData& stream) {
    m_calls.push_back({name,
                       std::vector<BYTE>(stream.GetData(), stream.GetData() + stream.GetLength()),
                       stream.m_iPos, stream.m_bReadOnly != 0});
    if (m_inside) m_inside(stream);
    m_calls.push_back({std::string("end ") + name, {}, 0, false});
  }
};

class CommandChannelTest : public ::testing::Test {
 protected:
  static constexpr DWORD kBoundMs = 250;

  CommandChannelTest()
      : m_replies(m_window, m_window, m_log, kBoundMs), m_channel(m_queue, m_window, m_log, m_replies, m_handlers) {}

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
    while (m_window.m_pending > 0) {
      --m_window.m_pending;
      m_channel.ProcessCommand();
    }
  }

  std::vector<std::string> HandlerNames() const {
    std::vector<std::string> names;
    for (const HandlerCall& call : m_handlers.m_calls) names.push_back(call.handler);
    return names;
  }

  CommandQueue m_queue;
  FakeWindow m_window;
  RecordingLog m_log;
  FakeHandlers m_handlers;
  ConsoleReplies m_replies;
  CommandChannel m_channel;
};

TEST_F(CommandChannelTest, EmptyPayloadLogsSenderOnlyButBecomesReplyTarget) {
  EXPECT_EQ(Send(Sender(0x1000), 0, {0x41}), 1);
  EXPECT_EQ(Send(Sender(0x2abc), 2, {}), 1);

  // Only the first message queued and posted anything.
  EXPECT_EQ(m_window.m_pending, 1);
  EXPECT_THAT(m_log.m_lines, ElementsAre("Console HWND 1000", "Received command 0 data size 1",
                                         "Console HWND 2abc"));
  EXPECT_EQ(m_replies.ReplyTarget(), Window(0x2abc));

  // The queued command's answer goes to the window that sent last.
  m_handlers.m_inside = [this](TolvData&) { m_replies.SendReply(9, nullptr); };
  Pump();
  ASSERT_EQ(m_window.m_replies.size(), 1u);
  EXPECT_EQ(m_window.m_replies[0].target, Window(0x2abc));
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

  EXPECT_THAT(m_log.m_lines,
              ElementsAre("Console HWND 30",
                          std::string("Received command ") + c.loggedNumber + " data size 4",
                          std::string("Got command for server ") + c.loggedName + " (" +
                              c.loggedNumber + ")"));
  if (c.handler != nullptr) {
    ASSERT_EQ(m_handlers.m_calls.size(), 2u);
    EXPECT_EQ(m_handlers.m_calls[0].handler, c.handler);
    EXPECT_EQ(m_handlers.m_calls[0].bytes, payload);
    EXPECT_EQ(m_handlers.m_calls[0].position, 0);
    EXPECT_TRUE(m_handlers.m_calls[0].readOnly);
    EXPECT_THAT(m_window.m_replies, IsEmpty());
  } else {
    EXPECT_THAT(m_handlers.m_calls, IsEmpty());
    ASSERT_EQ(m_window.m_replies.size(), 1u);
    const SentReply& reply = m_window.m_replies[0];
    EXPECT_EQ(reply.target, Window(0x30));
    EXPECT_EQ(reply.code, kGWFailureReply);
    EXPECT_EQ(reply.size, 0u);
    EXPECT_TRUE(reply.nullData);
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
        DispatchCase{static_cast<ULONG_PTR>(0xFFFFFFFF00000002ull), "DoGetIPRanges",
                     "eGWGetIPRanges", "2"},
        DispatchCase{static_cast<ULONG_PTR>(0x8000000000000005ull), "DoGetMessageRecipients",
                     "UNKNOWN", "5"},
        DispatchCase{static_cast<ULONG_PTR>(0x1FFFFFFFFull), nullptr, "UNKNOWN", "-1"},
        DispatchCase{static_cast<ULONG_PTR>(0x100000003ull), nullptr, "UNKNOWN", "3"}));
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
  ASSERT_EQ(m_window.m_pending, 3);

  // One message, one command.
  --m_window.m_pending;
  m_channel.ProcessCommand();
  ASSERT_EQ(m_handlers.m_calls.size(), 2u);
  EXPECT_EQ(m_handlers.m_calls[0].bytes, std::vector<BYTE>{0xA});
  // Entries remain, so one more message is posted behind the two pending.
  EXPECT_EQ(m_window.m_pending, 3);

  const std::size_t linesBefore = m_log.m_lines.size();
  Pump();
  EXPECT_THAT(HandlerNames(),
              ElementsAre("DoGetIPRanges", "end DoGetIPRanges", "DoBrowse", "end DoBrowse",
                          "DoGetMessageRecipients", "end DoGetMessageRecipients"));
  EXPECT_EQ(m_handlers.m_calls[2].bytes, std::vector<BYTE>{0xB});
  EXPECT_EQ(m_handlers.m_calls[4].bytes, std::vector<BYTE>{0xC});
  // Two more commands gave two more "Got command" lines; the surplus
  // messages found the queue empty and wrote nothing.
  EXPECT_EQ(m_log.m_lines.size(), linesBefore + 2);
  EXPECT_TRUE(m_queue.IsEmpty());
}

// The window gives the message to default processing itself (its answer is
// held in tests/e2e_reliability/hostile_e2e_test.cpp).
TEST_F(CommandChannelTest, EmptyQueueMessageDoesNothing) {
  m_channel.ProcessCommand();
  EXPECT_THAT(m_log.m_lines, IsEmpty());
  EXPECT_EQ(m_window.m_pending, 0);
  EXPECT_THAT(m_window.m_replies, IsEmpty());
  EXPECT_THAT(m_handlers.m_calls, IsEmpty());
}

TEST_F(CommandChannelTest, CommandArrivingDuringReplyIsQueuedBehindTheCurrentOne) {
  bool first = true;
  m_handlers.m_inside = [this, &first](TolvData&) {
    if (!first) return;
    first = false;
    // While we wait for the console to take the reply, it sends again.
    m_window.m_duringSend = [this] { Send(Sender(0xB0), 2, {0x2}); };
    m_replies.SendReply(40, nullptr);
    EXPECT_EQ(HandlerNames().size(), 1u) << "the new command ran inside the current one";
  };
  Send(Sender(0xA0), 0, {0x1});
  Pump();

  EXPECT_THAT(HandlerNames(),
              ElementsAre("DoBrowse", "end DoBrowse", "DoGetIPRanges", "end DoGetIPRanges"));
  EXPECT_EQ(m_handlers.m_calls[2].bytes, std::vector<BYTE>{0x2});
  ASSERT_EQ(m_window.m_replies.size(), 1u);
  // The reply was addressed before the second sender arrived.
  EXPECT_EQ(m_window.m_replies[0].target, Window(0xA0));
  EXPECT_EQ(m_replies.ReplyTarget(), Window(0xB0));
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
      m_window.m_duringSend = [&] {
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
  for (const HandlerCall& call : m_handlers.m_calls) {
    if (call.handler.rfind("end ", 0) != 0) order.push_back(call.bytes.at(0));
  }
  std::vector<BYTE> expected = {0xA};
  for (int i = 1; i < behind; ++i) expected.push_back(static_cast<BYTE>(0xB + i - 1));
  if (behind > 0) expected.push_back(0xD);
  EXPECT_EQ(order, expected);
  ASSERT_EQ(m_window.m_replies.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(m_window.m_replies[i].code, expected[i]);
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
  EXPECT_THAT(m_window.m_replies, IsEmpty());
  EXPECT_THAT(m_log.m_lines, ElementsAre("Console HWND " + Hex(sender), "Received command 0 data size 1",
                                         "Got command for server eGWBrowseDepartments (0)", dropped));
  EXPECT_EQ(m_replies.ReplyTarget(), nullptr);

  // After a console spoke: still dropped, never sent to that console, and
  // the console stays the target for its own commands.
  Send(Sender(0x50), 7, {0x2});
  Send(Sender(sender), 1, {0x3});
  Send(Sender(sender), 0, {});
  Send(Sender(0x50), 2, {0x4});
  m_log.m_lines.clear();
  Pump();
  ASSERT_EQ(m_window.m_replies.size(), 2u);
  EXPECT_EQ(m_window.m_replies[0].target, Window(0x50));
  EXPECT_EQ(m_window.m_replies[0].code, kGWFailureReply);
  EXPECT_EQ(m_window.m_replies[1].target, Window(0x50));
  EXPECT_EQ(m_window.m_replies[1].code, 8u);  // the console's own command 2
  EXPECT_EQ(std::count(m_log.m_lines.begin(), m_log.m_lines.end(), dropped), 1);
  EXPECT_EQ(m_replies.ReplyTarget(), Window(0x50));
}

INSTANTIATE_TEST_SUITE_P(
    Senders, UnanswerableSenderTest,
    ::testing::Values(UnanswerableSenderCase{"own_window", FakeWindow::kOwn},
                      UnanswerableSenderCase{"own_list_box", FakeWindow::kOwnListBox},
                      UnanswerableSenderCase{"other_own_window", FakeWindow::kOwnOther},
                      UnanswerableSenderCase{"null", 0}, UnanswerableSenderCase{"broadcast", 0xFFFF},
                      UnanswerableSenderCase{"no_window", FakeWindow::kNoWindow}),
    [](const ::testing::TestParamInfo<UnanswerableSenderCase>& param) { return std::string(param.param.name); });

// The sender is judged when the command is taken in: a console whose window
// is gone by the time of the reply is still the command's sender.
TEST_F(CommandChannelTest, AnswerabilityIsDecidedAtIntake) {
  m_handlers.m_inside = [this](TolvData&) { m_replies.SendReply(8, nullptr); };
  Send(Sender(0x60), 0, {0x1});
  Send(Sender(FakeWindow::kOwn), 0, {0x2});
  Pump();
  ASSERT_EQ(m_window.m_replies.size(), 1u);
  EXPECT_EQ(m_window.m_replies[0].target, Window(0x60));
  EXPECT_EQ(std::count(m_log.m_lines.begin(), m_log.m_lines.end(),
                       "Reply 8 dropped: HWND " + Hex(FakeWindow::kOwn) + " is not another program's window"),
            1);
}

// --- Bounded sends ------------------------------------------------------------

struct UnconfirmedCase {
  const char* name;
  SendResult result;
  const char* line;  // null: none
};

void PrintTo(const UnconfirmedCase& c, std::ostream* os) { *os << c.name; }

class UnconfirmedReplyTest : public CommandChannelTest, public ::testing::WithParamInterface<UnconfirmedCase> {};

TEST_P(UnconfirmedReplyTest, IsLoggedAtMostOnceAndTheNextCommandIsAnswered) {
  m_window.m_outcomes = {GetParam().result};
  Send(Sender(0xA0), 3, {0x1});
  Send(Sender(0xA0), 4, {0x2});
  Pump();
  ASSERT_EQ(m_window.m_replies.size(), 2u);
  EXPECT_EQ(m_window.m_replies[1].target, Window(0xA0));
  EXPECT_THAT(m_window.m_bounds, ElementsAre(kBoundMs, kBoundMs));
  std::vector<std::string> expected = {"Console HWND a0", "Received command 3 data size 1", "Console HWND a0",
                                       "Received command 4 data size 1", "Got command for server UNKNOWN (3)"};
  if (GetParam().line != nullptr) expected.push_back(GetParam().line);
  expected.push_back("Got command for server UNKNOWN (4)");
  EXPECT_EQ(m_log.m_lines, expected);
}

// A console whose window is gone refuses every reply at once: a line for
// each would fill the log when it ends with commands queued.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UnconfirmedReplyTest,
    ::testing::Values(UnconfirmedCase{"timed_out", SendResult{SendOutcome::kNotConfirmed, 1460},
                                      "Reply to HWND a0 not confirmed within 250 ms"},
                      UnconfirmedCase{"refused", SendResult{SendOutcome::kFailed, 1400}, nullptr}),
    [](const ::testing::TestParamInfo<UnconfirmedCase>& param) { return std::string(param.param.name); });

// A program sends one command from a window it never pumps again. While the
// process waits out that reply's bound, a console speaks: the console is
// answered afterwards, every command of it, in order.
TEST_F(CommandChannelTest, ConsoleSpeakingDuringAnUnansweredReplyIsAnsweredAfterIt) {
  const std::uintptr_t stuck = 0xB0;
  const std::uintptr_t console = 0xC0;
  m_window.m_outcomes = {SendResult{SendOutcome::kNotConfirmed, 1460}};
  m_window.m_duringSend = [&] {
    for (BYTE tag = 1; tag <= 3; ++tag) Send(Sender(console), 3, {tag});
  };
  Send(Sender(stuck), 3, {0x0});
  Pump();

  ASSERT_EQ(m_window.m_replies.size(), 4u);
  EXPECT_EQ(m_window.m_replies[0].target, Window(stuck));
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(m_window.m_replies[i].target, Window(console)) << "reply " << i;
  EXPECT_EQ(std::count(m_log.m_lines.begin(), m_log.m_lines.end(), "Reply to HWND b0 not confirmed within 250 ms"), 1);
  EXPECT_EQ(std::count_if(m_log.m_lines.begin(), m_log.m_lines.end(),
                          [](const std::string& line) { return line.rfind("Reply ", 0) == 0; }),
            1);
  EXPECT_TRUE(m_queue.IsEmpty());
}

TEST_F(CommandChannelTest, EveryReplyGoesToTheLatestSender) {
  Send(Sender(0xA), 0, {0x1});
  Send(Sender(0xB), 7, {0x2});
  m_handlers.m_inside = [this](TolvData&) { m_replies.SendReply(3, nullptr); };
  Pump();
  ASSERT_EQ(m_window.m_replies.size(), 2u);
  EXPECT_EQ(m_window.m_replies[0].target, Window(0xB));  // answers A's command
  EXPECT_EQ(m_window.m_replies[0].code, 3u);
  EXPECT_EQ(m_window.m_replies[1].target, Window(0xB));
  EXPECT_EQ(m_window.m_replies[1].code, kGWFailureReply);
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
  ASSERT_EQ(m_window.m_replies.size(), 1u);
  const SentReply& reply = m_window.m_replies[0];
  EXPECT_EQ(reply.target, Window(0x55));
  EXPECT_EQ(reply.code, 12u);
  EXPECT_EQ(reply.size, 7u);
  EXPECT_THAT(reply.bytes, ElementsAre(1, 2, 3, 4, 'h', 'i', 0));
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
// The intake copies every payload; when the copy cannot be had, the process
// must stop with its fail-stop code rather than copy into nothing. The child
// caps its address space so the allocation fails; the sanitizers' allocator
// reports such a failure itself, so the case runs in the plain build only.
TEST(CommandEntryDeathTest, PayloadCopyThatCannotBeAllocatedEndsTheProcess) {
  static const BYTE kPayload[1] = {0x7};
  EXPECT_FAIL_STOP({
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = rlim_t{1} << 30;
    if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
    // The size asks for more than the cap; only the failed allocation
    // keeps the copy from reading past the one-byte payload.
    CommandEntry entry(1, kPayload, static_cast<DWORD>(INT_MAX), CommandSender{nullptr, false});
  });
}
#endif

}  // namespace
