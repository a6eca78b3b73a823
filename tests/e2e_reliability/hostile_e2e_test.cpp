// Hostile input through the real TolvGWComms.exe under Wine: random and cut
// payloads to every command number, foreign process-command messages,
// spoofed reply windows, several senders at once, consoles that stall or
// vanish while a reply is on its way, payloads from 1 MiB to 64 MiB, and a
// long mix of all of it with the process's memory read before and after.
//
// Every reply is checked against our own reading of the request it answers
// (RequestFields below), not against the process's stream layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "channel/command_table.h"
#include "console/gw_commands.h"
#include "console/gw_console.h"
#include "console/wire_codec.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e_reliability/reliability_support.h"
#include "tests/support/lenient_reader.h"

namespace gwconsole {
namespace {

using Bytes = std::vector<std::uint8_t>;
using e2e::GwCommsExe;
using e2e::kTimeoutMs;
using e2e::kUnknownCommand;
using e2e::UniqueServerName;

using reliability::CommandsFromEnvironment;
using reliability::PrivateBytes;
using reliability::StartServing;

// --- Our own reading of a request and of a reply ---------------------------

// What a browse or IP range reply must echo of its request.
struct RequestFields {
  Bytes text1;
  std::uint64_t value = 0;
  std::uint32_t code = 0;
  std::uint32_t echo = 0;  // objData for browse, the echo value for IP ranges
  Bytes last;              // the partial name for browse, text 5 for IP ranges
};

// The request as the process reads it.
RequestFields ReadRequest(const Bytes& payload) {
  LenientReader reader(payload);
  RequestFields fields;
  fields.text1 = reader.Text();
  for (int i = 0; i < 3; ++i) reader.SkipText();
  fields.value = reader.Number(8);
  fields.code = static_cast<std::uint32_t>(reader.Number(4));
  fields.echo = static_cast<std::uint32_t>(reader.Number(4));
  reader.Number(4);  // flags
  fields.last = reader.Text();
  return fields;
}

// A text comes back through the ANSI code page: ASCII exactly, other bytes
// as the same number of bytes in a single-byte code page, anything in one
// with lead bytes.
bool TextEchoes(const Bytes& sent, const std::string& back) {
  if (std::all_of(sent.begin(), sent.end(), [](std::uint8_t b) { return b < 0x80; })) {
    return std::equal(sent.begin(), sent.end(), back.begin(), back.end(),
                      [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
  }
  CPINFO info = {};
  if (GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1) return sent.size() == back.size();
  return true;
}

// The echo part of both replies, read strictly: text 1, value, a 32-bit echo.
bool EchoesRequest(WireReader& reader, const RequestFields& request) {
  std::string text1;
  std::uint64_t value = 0;
  std::uint32_t echo = 0;
  return reader.AnsiText(text1) && reader.U64(value) && reader.U32(echo) && TextEchoes(request.text1, text1) &&
         value == request.value && echo == request.echo;
}

// Empty when `replies` are exactly what command `number` with `payload`
// calls for (a reply of the process's window; for command 5 a success sends
// none); otherwise what is wrong.
std::string CheckAnswer(std::uint32_t number, const Bytes& payload, const std::vector<ConsoleReply>& replies,
                        HWND processWindow) {
  for (const ConsoleReply& reply : replies) {
    if (reply.m_hFrom != processWindow) return "a reply not from the process's window";
  }
  if (payload.empty()) return replies.empty() ? "" : "a reply to an empty message";
  const auto bareFailure = [](const ConsoleReply& reply) {
    return reply.m_nCode == kFailureCode && reply.m_nSize == 0 && reply.m_bNullData;
  };
  if (number == kMessageRecipients) {
    if (replies.empty()) return "";
    return replies.size() == 1 && bareFailure(replies[0]) ? "" : "command 5: not the bare failure reply";
  }
  if (replies.size() != 1) return std::to_string(replies.size()) + " replies instead of one";
  const ConsoleReply& reply = replies[0];
  if (number != kBrowseDepartments && number != kBrowsePCs && number != kGetIPRanges) {
    return bareFailure(reply) ? "" : "unknown command: not the bare failure reply";
  }
  const RequestFields request = ReadRequest(payload);
  WireReader reader(reply.m_vPayload);
  if (number == kGetIPRanges) {
    if (bareFailure(reply)) return "";
    std::string rangeList;
    std::string text5;
    const bool good = reply.m_nCode == request.code && EchoesRequest(reader, request) && reader.AnsiText(rangeList) &&
                      reader.AnsiText(text5) && TextEchoes(request.last, text5) && reader.Complete();
    return good ? "" : "IP ranges: neither the bare failure nor a success echoing the request";
  }
  // Browse: the failure echoes three fields, the success two texts more.
  if (!EchoesRequest(reader, request)) return "browse: the echoed fields differ from the request";
  if (reader.Complete()) return reply.m_nCode == kFailureCode ? "" : "browse failure layout with a code other than 6";
  std::string result;
  std::string partial;
  if (!reader.AnsiText(result) || !reader.AnsiText(partial) || !reader.Complete()) return "browse: neither layout";
  if (reply.m_nCode != request.code) return "browse success with a code other than the request's";
  return TextEchoes(request.last, partial) ? "" : "browse: the partial name is not echoed";
}

// --- Requests ---------------------------------------------------------------

Bytes ValidBrowse(std::uint64_t value, std::uint32_t code) {
  BrowseRequest request;
  request.m_sText1 = L"departments";
  request.m_nValue = value;
  request.m_nReplyCode = code;
  request.m_nObjData = static_cast<std::uint32_t>(value);
  return BuildBrowseRequest(request);
}

Bytes ValidRanges(std::uint64_t value) {
  IPRangesRequest request;
  request.m_sText1 = L"ranges";
  request.m_nValue = value;
  request.m_nReplyCode = 52;
  request.m_nEcho = 0xEC;
  request.m_sText5 = L"end";
  return BuildIPRangesRequest(request);
}

Bytes ValidRecipients(const wchar_t* text4) {
  RecipientsRequest request;
  request.m_sText4 = text4;
  request.m_sText5 = L"Sales";
  return BuildRecipientsRequest(request);
}

// Mostly printable bytes with zeros between (texts), some high bytes.
Bytes RandomPayload(std::mt19937& random, std::size_t size) {
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) {
    const unsigned pick = random() % 16;
    b = pick == 0 ? 0 : pick == 1 ? static_cast<std::uint8_t>(0x80 + random() % 0x80) : static_cast<std::uint8_t>(0x20 + random() % 0x5F);
  }
  return bytes;
}

// Every number with a row in the command table, its neighbours, and far ones.
std::vector<std::uint32_t> CommandNumbersToTry() {
  std::set<std::uint32_t> numbers = {7, 255, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
  for (const CommandRow& row : kCommandTable) {
    numbers.insert({row.m_nNumber - 1, row.m_nNumber, row.m_nNumber + 1});
  }
  return {numbers.begin(), numbers.end()};
}
const std::vector<std::uint32_t> kCommandNumbers = CommandNumbersToTry();

// --- Sending as someone else -------------------------------------------------

// 1 when the process took the message in. A message the system cannot hand
// over would block a plain send for as long as the process lives: this one
// gives up after `ms` and returns 0.
LRESULT SendCopyData(HWND target, WPARAM from, std::uint32_t number, const Bytes& payload, DWORD ms = kTimeoutMs) {
  COPYDATASTRUCT data = {};
  data.dwData = number;
  data.cbData = static_cast<DWORD>(payload.size());
  data.lpData = payload.empty() ? nullptr : const_cast<std::uint8_t*>(payload.data());
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(target, WM_COPYDATA, from, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, ms, &result) == 0) {
    return 0;
  }
  return static_cast<LRESULT>(result);
}

UINT ProcessCommandMessage() { return RegisterWindowMessageW(L"TOLVGWCOMMS:PROCESSCMD"); }

// How many log lines start with `prefix` (after the "<n>: " numbering).
std::size_t CountLogLines(const GatewayConsole& console, const std::wstring& prefix) {
  const auto log = console.ReadLog();
  if (!log) return 0;
  return static_cast<std::size_t>(std::count_if(log->begin(), log->end(), [&](const std::wstring& line) {
    const auto colon = line.find(L": ");
    return colon != std::wstring::npos && line.compare(colon + 2, prefix.size(), prefix) == 0;
  }));
}

// The process answers this console: a browse, its success reply echoing `value`.
void ExpectServing(GatewayConsole& console, std::uint64_t value) {
  ASSERT_FALSE(console.HasExited()) << "the process has ended";
  const std::size_t before = console.Replies().size();
  ASSERT_EQ(console.SendCommand(kBrowseDepartments, ValidBrowse(value, 41)), 1);
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  while (GetTickCount64() < deadline) {
    for (std::size_t i = before; i < console.Replies().size(); ++i) {
      const auto decoded = DecodeBrowseReply(console.Replies()[i].m_vPayload);
      if (decoded && decoded->m_bHasResult && decoded->m_nValue == value) return;
    }
    console.PumpFor(20);
  }
  FAIL() << "no answer to a browse after the hostile input";
}

// How many replies a command gets: none for an empty message or a command 5
// that succeeds (a valid request without "fail:" texts), one otherwise.
std::size_t RepliesFor(std::uint32_t number, const Bytes& payload) {
  if (payload.empty()) return 0;
  return number == kMessageRecipients && payload == ValidRecipients(L"") ? 0 : 1;
}

// Sends `number` with `payload`, then a browse numbered `marker`, and returns
// the replies that came before the marker's answer.
std::vector<ConsoleReply> SendAndSettle(GatewayConsole& console, std::uint32_t number, const Bytes& payload,
                                        std::uint64_t marker) {
  console.ClearReplies();
  EXPECT_EQ(console.SendCommand(number, payload), 1);
  EXPECT_EQ(console.SendCommand(kBrowseDepartments, ValidBrowse(marker, 47)), 1);
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  while (GetTickCount64() < deadline) {
    const auto& replies = console.Replies();
    for (std::size_t i = replies.size(); i-- > 0;) {
      const auto decoded = DecodeBrowseReply(replies[i].m_vPayload);
      if (decoded && decoded->m_bHasResult && decoded->m_nValue == marker) {
        return std::vector<ConsoleReply>(replies.begin(), replies.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    console.PumpFor(2);
  }
  ADD_FAILURE() << "the marker after command " << number << " was not answered";
  return console.Replies();
}

// --- Tests ------------------------------------------------------------------

TEST(HostileInput, RandomAndCutPayloadsToEveryCommandNumberGetTheirAnswers) {
  GatewayConsole console(UniqueServerName("random"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  std::mt19937 random(0x13);
  std::size_t checked = 0;
  for (const std::uint32_t number : kCommandNumbers) {
    for (int round = 0; round < 12; ++round) {
      const Bytes payload = RandomPayload(random, 1 + random() % (round < 8 ? 64 : 2048));
      const auto replies = SendAndSettle(console, number, payload, 0xC0000000ull + checked);
      EXPECT_EQ(CheckAnswer(number, payload, replies, console.ProcessWindow()), "")
          << "command " << number << ", random payload of " << payload.size() << " bytes";
      ++checked;
    }
  }
  // Valid requests cut at every length: the rest reads as empty texts and zeros.
  const struct {
    std::uint32_t number;
    Bytes request;
  } whole[] = {
      {kBrowseDepartments, ValidBrowse(0x1122334455667788ull, 0x21)},
      {kBrowsePCs, ValidBrowse(0x0102030405060708ull, 6)},
      {kGetIPRanges, ValidRanges(0xA1B2C3D4E5F60718ull)},
      {kMessageRecipients, ValidRecipients(L"")},
      {kMessageRecipients, ValidRecipients(L"fail:execute")},
  };
  for (const auto& w : whole) {
    for (std::size_t cut = 0; cut <= w.request.size(); ++cut) {
      const Bytes payload(w.request.begin(), w.request.begin() + static_cast<std::ptrdiff_t>(cut));
      const auto replies = SendAndSettle(console, w.number, payload, 0xC0000000ull + checked);
      EXPECT_EQ(CheckAnswer(w.number, payload, replies, console.ProcessWindow()), "")
          << "command " << w.number << " cut to " << cut << " of " << w.request.size() << " bytes";
      ++checked;
    }
  }
  std::printf("random: %zu requests checked\n", checked);
  ExpectServing(console, 0x77);
}

TEST(HostileInput, ForeignProcessCommandMessagesNeitherAnswerTwiceNorLoseACommand) {
  GatewayConsole console(UniqueServerName("foreign"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const HWND process = console.ProcessWindow();
  const UINT message = ProcessCommandMessage();
  ASSERT_NE(message, 0u);

  // Nothing queued: posted and sent ones alike find nothing to do.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(PostMessageW(process, message, 0, 0));
  // A sent one gets the default processing's answer, as every message the
  // window does not answer itself.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(SendMessageW(process, message, static_cast<WPARAM>(i), 0), 0);
  console.PumpFor(300);
  EXPECT_TRUE(console.Replies().empty()) << "a reply with no command sent";

  // Queued commands: foreign messages between them, posted and sent.
  constexpr std::uint64_t kFirst = 0x6000;
  constexpr int kCommands = 40;
  for (int i = 0; i < kCommands; ++i) {
    ASSERT_EQ(console.SendCommand(kBrowseDepartments, ValidBrowse(kFirst + static_cast<std::uint64_t>(i), 42)), 1);
    PostMessageW(process, message, 0, 0);
    if (i % 3 == 0) SendMessageW(process, message, 0, 0);
  }
  ASSERT_TRUE(console.WaitForReplies(kCommands, kTimeoutMs)) << console.Replies().size() << " replies";
  console.PumpFor(300);
  ASSERT_EQ(console.Replies().size(), static_cast<std::size_t>(kCommands)) << "a command answered twice";
  for (int i = 0; i < kCommands; ++i) {
    const auto decoded = DecodeBrowseReply(console.Replies()[static_cast<std::size_t>(i)].m_vPayload);
    ASSERT_TRUE(decoded && decoded->m_bHasResult) << "reply " << i;
    EXPECT_EQ(decoded->m_nValue, kFirst + static_cast<std::uint64_t>(i)) << "out of order at " << i;
  }
  ExpectServing(console, 0x78);
}

// The reply window named in wParam is whatever the sender says. Each such
// command is taken in; whatever its reply does, the process must not take
// its own replies as commands, and it answers the real console next.
TEST(HostileInput, SpoofedReplyWindowsAreSurvivedAndTheProcessNeverTalksToItself) {
  GatewayConsole console(UniqueServerName("spoof"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const HWND process = console.ProcessWindow();
  const struct {
    const char* name;
    WPARAM from;
  } cases[] = {
      {"0", 0},
      {"not a window", static_cast<WPARAM>(0x1234568)},
      {"another process's window", reinterpret_cast<WPARAM>(GetDesktopWindow())},
      {"the process's own window", reinterpret_cast<WPARAM>(process)},
  };
  std::uint64_t value = 0x9000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t receivedBefore = CountLogLines(console, L"Received command");
    const std::size_t handledBefore = CountLogLines(console, L"Got command");
    console.ClearReplies();
    // A browse whose success code is 0: a reply taken in as a command would
    // be a browse again, and answered again.
    ASSERT_EQ(SendCopyData(process, c.from, kBrowseDepartments, ValidBrowse(++value, 0)), 1);
    ASSERT_EQ(SendCopyData(process, c.from, kGetIPRanges, ValidRanges(++value)), 1);
    // Both are taken up before the real console speaks again, so that each
    // reply is sent where the case alone decides (the desktop's program is
    // answered at the desktop, whoever speaks next). Once the second is
    // taken up, the first has been answered.
    const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
    while (CountLogLines(console, L"Got command") < handledBefore + 2 && GetTickCount64() < deadline) Sleep(10);
    // Commands are handled first in, first out: once the browse after them
    // is answered, whatever they made the process send to itself or to the
    // real console has arrived.
    ASSERT_NO_FATAL_FAILURE(ExpectServing(console, ++value));
    EXPECT_EQ(console.Replies().size(), 1u) << "replies to the real console beyond its own";
    EXPECT_EQ(CountLogLines(console, L"Received command"), receivedBefore + 3)
        << "commands taken in that nobody sent";
  }
}

// Several console windows on threads of their own send at once. Replies go
// to whoever sent last, so a reply may reach another sender; what counts is
// that every command is answered exactly once, and correctly.
struct SenderJob {
  HWND target = nullptr;
  std::uint64_t first = 0;
  int count = 0;
  std::atomic<std::size_t>* repliesSeen = nullptr;
  std::size_t repliesWanted = 0;
  int taken = 0;
  std::vector<ConsoleReply> replies;
};

DWORD WINAPI SendMany(void* parameter) {
  auto* job = static_cast<SenderJob*>(parameter);
  GatewayConsole console(L"unused");
  for (int i = 0; i < job->count; ++i) {
    const Bytes request = i % 2 == 0 ? ValidBrowse(job->first + static_cast<std::uint64_t>(i), 43)
                                     : ValidRanges(job->first + static_cast<std::uint64_t>(i));
    const std::uint32_t number = i % 2 == 0 ? kBrowsePCs : kGetIPRanges;
    if (console.SendCommandTo(job->target, number, request.data(), static_cast<std::uint32_t>(request.size())) == 1) {
      ++job->taken;
    }
    *job->repliesSeen += console.Replies().size() - job->replies.size();
    job->replies = console.Replies();
  }
  const ULONGLONG deadline = GetTickCount64() + 2 * kTimeoutMs;
  while (*job->repliesSeen < job->repliesWanted && GetTickCount64() < deadline) {
    console.PumpFor(10);
    *job->repliesSeen += console.Replies().size() - job->replies.size();
    job->replies = console.Replies();
  }
  return 0;
}

TEST(HostileInput, SeveralSendersAtOnceGetEveryCommandAnsweredOnce) {
  GatewayConsole console(UniqueServerName("senders"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  constexpr int kSenders = 4;
  constexpr int kEach = 150;
  std::atomic<std::size_t> seen{0};
  std::vector<SenderJob> jobs(kSenders);
  std::vector<UniqueHandle> threads;
  for (int s = 0; s < kSenders; ++s) {
    jobs[static_cast<std::size_t>(s)].target = console.ProcessWindow();
    jobs[static_cast<std::size_t>(s)].first = 0x100000ull * static_cast<std::uint64_t>(s + 1);
    jobs[static_cast<std::size_t>(s)].count = kEach;
    jobs[static_cast<std::size_t>(s)].repliesSeen = &seen;
    jobs[static_cast<std::size_t>(s)].repliesWanted = kSenders * kEach;
  }
  for (auto& job : jobs) threads.emplace_back(CreateThread(nullptr, 0, &SendMany, &job, 0, nullptr));
  for (auto& thread : threads) {
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 4 * kTimeoutMs), WAIT_OBJECT_0);
  }
  std::multiset<std::uint64_t> answered;
  for (const auto& job : jobs) {
    EXPECT_EQ(job.taken, kEach);
    for (const ConsoleReply& reply : job.replies) {
      EXPECT_EQ(reply.m_hFrom, console.ProcessWindow());
      // Both successes have the same layout: the code tells them apart.
      const auto browse = DecodeBrowseReply(reply.m_vPayload);
      const auto ranges = DecodeIPRangesReply(reply.m_vPayload);
      if (reply.m_nCode == 43 && browse && browse->m_bHasResult) {
        answered.insert(browse->m_nValue);
      } else if (reply.m_nCode == 52 && ranges) {
        EXPECT_TRUE(ranges->m_bRowsWellFormed);
        answered.insert(ranges->m_nValue);
      } else {
        ADD_FAILURE() << "a reply that is neither a browse nor an IP range success, code " << reply.m_nCode;
      }
    }
  }
  std::multiset<std::uint64_t> sent;
  for (const auto& job : jobs) {
    for (int i = 0; i < job.count; ++i) sent.insert(job.first + static_cast<std::uint64_t>(i));
  }
  EXPECT_EQ(answered, sent) << answered.size() << " answers to " << sent.size() << " commands";
  ExpectServing(console, 0x79);
}

// A console window of our own whose reply handler misbehaves: it stops
// pumping for a while, sends the process-command message into the process
// (which is inside its send of this very reply), or destroys itself.
enum class OnReply { kStall, kSendProcessCommand, kVanish };

struct MisbehavingConsole {
  OnReply behaviour;
  HWND process = nullptr;
  HWND own = nullptr;
  int inHandler = 0;
  bool nested = false;  // a reply arrived while the handler of another ran
  std::vector<std::uint64_t> values;
};

LRESULT CALLBACK MisbehavingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<MisbehavingConsole*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message != WM_COPYDATA || self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (self->inHandler > 0) self->nested = true;
  ++self->inHandler;
  Bytes payload;
  if (data->lpData != nullptr) {
    const auto* bytes = static_cast<const std::uint8_t*>(data->lpData);
    payload.assign(bytes, bytes + data->cbData);
  }
  const auto decoded = DecodeBrowseReply(payload);
  self->values.push_back(decoded ? decoded->m_nValue : ~0ull);
  switch (self->behaviour) {
    case OnReply::kStall:
      Sleep(self->values.size() == 1 ? 1500 : 0);
      break;
    case OnReply::kSendProcessCommand:
      SendMessageW(self->process, ProcessCommandMessage(), 0, 0);
      break;
    case OnReply::kVanish:
      if (self->values.size() == 1) DestroyWindow(window);
      break;
  }
  --self->inHandler;
  return 1;
}

struct MisbehaviourJob {
  MisbehavingConsole console;
  int commands = 0;
};

DWORD WINAPI Misbehave(void* parameter) {
  auto* job = static_cast<MisbehaviourJob*>(parameter);
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = &MisbehavingProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"TolvHostileConsole";
  RegisterClassW(&windowClass);  // a second thread finds it registered
  HWND own = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             windowClass.hInstance, nullptr);
  if (own == nullptr) return 1;
  job->console.own = own;
  SetWindowLongPtrW(own, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&job->console));
  for (int i = 0; i < job->commands; ++i) {
    SendCopyData(job->console.process, reinterpret_cast<WPARAM>(own), kBrowseDepartments,
                 ValidBrowse(0xB000 + static_cast<std::uint64_t>(i), 44));
  }
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  while (IsWindow(own) && job->console.values.size() < static_cast<std::size_t>(job->commands) &&
         GetTickCount64() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  if (IsWindow(own)) DestroyWindow(own);
  return 0;
}

TEST(HostileInput, ConsoleThatStallsReentersOrVanishesInsideItsReply) {
  const struct {
    const char* name;
    OnReply behaviour;
  } cases[] = {
      {"stops pumping for 1.5 s", OnReply::kStall},
      {"sends the process-command message from its reply handler", OnReply::kSendProcessCommand},
      {"destroys its window inside the first reply", OnReply::kVanish},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GatewayConsole console(UniqueServerName("misbehave"));
    ASSERT_NO_FATAL_FAILURE(StartServing(console));
    MisbehaviourJob job;
    job.console.behaviour = c.behaviour;
    job.console.process = console.ProcessWindow();
    job.commands = 8;
    UniqueHandle thread(CreateThread(nullptr, 0, &Misbehave, &job, 0, nullptr));
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 2 * kTimeoutMs), WAIT_OBJECT_0);
    EXPECT_FALSE(job.console.nested) << "a reply arrived inside the handler of the one before";
    if (c.behaviour == OnReply::kVanish) {
      ASSERT_EQ(job.console.values.size(), 1u);
    } else {
      // Each once, first in first out.
      std::vector<std::uint64_t> want;
      for (int i = 0; i < job.commands; ++i) want.push_back(0xB000 + static_cast<std::uint64_t>(i));
      EXPECT_EQ(job.console.values, want);
    }
    // Replies still queued for the vanished window may now come here, since
    // this console sent last: only browse successes of those commands.
    ASSERT_NO_FATAL_FAILURE(ExpectServing(console, 0x7A));
    for (const ConsoleReply& reply : console.Replies()) {
      const auto decoded = DecodeBrowseReply(reply.m_vPayload);
      ASSERT_TRUE(decoded && decoded->m_bHasResult);
      EXPECT_TRUE(decoded->m_nValue == 0x7A || (decoded->m_nValue >= 0xB000 && decoded->m_nValue < 0xB008));
    }
  }
}

// Under Wine a WM_COPYDATA of 2 MiB or more never arrives: the process's
// GetMessageW reports an error, and the send would wait for as long as the
// process lives. Taken or not, the process stays and answers the next
// command; a taken one is answered once.
TEST(HostileInput, PayloadsFromOneToSixtyFourMiBLeaveTheProcessServing) {
  GatewayConsole console(UniqueServerName("huge"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  std::mt19937 random(0x64);
  for (const std::size_t mib : {1u, 2u, 3u, 16u, 64u}) {
    SCOPED_TRACE(testing::Message() << mib << " MiB");
    const Bytes payload = RandomPayload(random, mib << 20);
    console.ClearReplies();
    const LRESULT taken =
        SendCopyData(console.ProcessWindow(), reinterpret_cast<WPARAM>(console.OwnWindow()), kUnknownCommand, payload, 3000);
    std::printf("huge: %zu MiB %s\n", mib, taken == 1 ? "taken" : "not delivered");
    ASSERT_NO_FATAL_FAILURE(ExpectServing(console, 0x7B));
    console.PumpFor(100);
    ASSERT_EQ(console.Replies().size(), taken == 1 ? 2u : 1u);
    if (taken == 1) {
      EXPECT_EQ(CheckAnswer(kUnknownCommand, payload, {console.Replies()[0]}, console.ProcessWindow()), "");
    }
  }
}

// --- The long mix ------------------------------------------------------------

TEST(ReliabilitySoak, HostileMixIsAnsweredAndMemoryStaysFlat) {
  const std::size_t total = CommandsFromEnvironment();
  GatewayConsole console(UniqueServerName("soak"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const HWND process = console.ProcessWindow();
  const UINT processCommand = ProcessCommandMessage();
  std::mt19937 random(0x5A);
  const std::size_t warmUp = total / 10;
  std::size_t bytesAfterWarmUp = 0;
  std::size_t sent = 0;
  std::size_t checked = 0;
  std::size_t spoofs = 0;
  std::uint32_t spoofNumber = 0x70000;
  std::uint64_t value = 0;

  struct Pending {
    std::uint32_t number;
    Bytes payload;
  };
  while (sent < total) {
    // A batch in flight: every command with a known number of replies.
    std::vector<Pending> batch;
    console.ClearReplies();
    std::size_t wanted = 0;
    for (int i = 0; i < 16 && sent < total; ++i, ++sent) {
      Pending command{};
      switch (random() % 10) {
        case 0:
        case 1:
        case 2: {  // random bytes to a number other than 5, whose success says nothing
          do {
            command.number = kCommandNumbers[random() % std::size(kCommandNumbers)];
          } while (command.number == kMessageRecipients);
          command.payload = RandomPayload(random, 1 + random() % 300);
          break;
        }
        case 3:
        case 4: {  // a valid request cut short
          const bool browse = random() % 2 == 0;
          const Bytes whole = browse ? ValidBrowse(++value, 45) : ValidRanges(++value);
          command.number = browse ? kBrowsePCs : kGetIPRanges;
          command.payload.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(1 + random() % whole.size()));
          break;
        }
        case 5:
          command.number = kBrowseDepartments;
          command.payload = ValidBrowse(++value, 46);
          break;
        case 6:
          command.number = kMessageRecipients;
          command.payload = ValidRecipients(random() % 2 ? L"" : L"fail:execute");
          break;
        case 7:
          command.number = static_cast<std::uint32_t>(random());
          break;  // empty: neither taken nor answered
        default:
          // Foreign process-command messages between the commands.
          PostMessageW(process, processCommand, 0, 0);
          if (random() % 2) SendMessageW(process, processCommand, 0, 0);
          continue;
      }
      ASSERT_EQ(console.SendCommand(command.number, command.payload), 1) << "command " << sent << " not taken";
      wanted += RepliesFor(command.number, command.payload);
      batch.push_back(std::move(command));
    }
    ASSERT_TRUE(console.WaitForReplies(wanted, kTimeoutMs))
        << console.Replies().size() << " of " << wanted << " replies after " << sent << " commands";
    // Match the replies to the batch in order.
    std::size_t next = 0;
    for (const Pending& command : batch) {
      const std::size_t count = RepliesFor(command.number, command.payload);
      ASSERT_LE(next + count, console.Replies().size());
      const std::vector<ConsoleReply> replies(console.Replies().begin() + static_cast<std::ptrdiff_t>(next),
                                              console.Replies().begin() + static_cast<std::ptrdiff_t>(next + count));
      next += count;
      ASSERT_EQ(CheckAnswer(command.number, command.payload, replies, process), "")
          << "command " << command.number << " of " << command.payload.size() << " bytes";
      ++checked;
    }
    // Between batches a command naming another reply window. A marker of
    // ours follows; whoever sent last when the spoofed command is handled
    // gets its reply, so at most its bare failure may come here.
    if (random() % 4 == 0) {
      const WPARAM spoofed[] = {0, static_cast<WPARAM>(0x1234568), reinterpret_cast<WPARAM>(GetDesktopWindow()),
                                reinterpret_cast<WPARAM>(process)};
      const Bytes payload = RandomPayload(random, 1 + random() % 64);
      ASSERT_EQ(SendCopyData(process, spoofed[random() % 4], ++spoofNumber, payload), 1);
      const auto before = SendAndSettle(console, kBrowseDepartments, ValidBrowse(++value, 48), 0xD0000000ull + spoofs);
      ASSERT_TRUE(before.size() == 1 || before.size() == 2) << before.size() << " replies";
      // The marker's own browse is answered first-in-first-out after the spoof.
      ASSERT_EQ(CheckAnswer(kBrowseDepartments, ValidBrowse(value, 48), {before.back()}, process), "");
      if (before.size() == 2) {
        ASSERT_EQ(CheckAnswer(spoofNumber, payload, {before.front()}, process), "");
      }
      ++spoofs;
      sent += 3;
    }
    if (bytesAfterWarmUp == 0 && sent >= warmUp) bytesAfterWarmUp = PrivateBytes(console.ProcessHandle());
  }
  console.PumpFor(200);
  const std::size_t bytesAtEnd = PrivateBytes(console.ProcessHandle());
  std::printf("hostile soak: %zu hostile commands and messages (%zu checked, %zu with spoofed reply windows); "
              "private bytes %zu KiB after warm-up, %zu KiB at the end (growth %lld KiB)\n",
              sent, checked, spoofs, bytesAfterWarmUp / 1024, bytesAtEnd / 1024,
              (static_cast<long long>(bytesAtEnd) - static_cast<long long>(bytesAfterWarmUp)) / 1024);
  ASSERT_GT(bytesAfterWarmUp, 0u) << "the process's memory could not be read";
  EXPECT_LE(bytesAtEnd, bytesAfterWarmUp + (2u << 20) + 64 * (total - warmUp)) << "private bytes grew";
  ASSERT_NO_FATAL_FAILURE(ExpectServing(console, 0x7C));
}

}  // namespace
}  // namespace gwconsole
