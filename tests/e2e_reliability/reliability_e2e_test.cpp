// The real TolvGWComms.exe under Wine with the registered sample agent, under
// load and under faults, driven from outside by the console peer.
//
// Load: a long run of mixed commands from one console at full speed (a
// window of commands in flight), every reply checked against the command it
// answers, and the process's memory read from outside before and after. The
// run's length comes from TOLV_RELIABILITY_COMMANDS (default 2,000; `make
// soak` runs 100,000). Payloads up to 1 MiB and a 1 MiB result. Faults: the
// console's window going away with commands queued, two console windows
// taking turns, the console killed while it holds the close mutex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/gw_commands.h"
#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e_reliability/reliability_support.h"


namespace gwconsole {
namespace {

using e2e::ExpectFailureReply;
using e2e::GwCommsExe;
using e2e::kFailStopExit;
using e2e::kTimeoutMs;
using e2e::NoWindowCause;
using e2e::kUnknownCommand;
using e2e::UniqueServerName;

using reliability::CommandsFromEnvironment;
using reliability::PrivateBytes;
using reliability::StartServing;
using reliability::WorkingSet;

void StopServing(GatewayConsole& console) {
  ASSERT_TRUE(console.ReleaseCloseMutex());
  const auto code = console.WaitForExit(kTimeoutMs);
  ASSERT_TRUE(code.has_value()) << "the process did not stop";
  EXPECT_NE(*code, kFailStopExit);
}

// --- Load -------------------------------------------------------------------

// What one command of the mix expects back.
struct Expected {
  enum Kind { kNone, kBrowse, kRanges, kBareFailure } kind;
  std::uint32_t code;
  std::uint64_t value;  // echoed by browse and IP ranges
};

TEST(ReliabilityLoad, MixedCommandsAreAllAnsweredInOrderAndMemoryStaysFlat) {
  const std::size_t total = CommandsFromEnvironment();
  constexpr std::size_t kInFlight = 32;  // sent but not yet answered
  GatewayConsole console(UniqueServerName("load"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));

  // The mix: departments, PCs by partial name, IP ranges, a message
  // recipient list (a success sends nothing), an agent failure and a
  // command without a handler. Request values number the commands.
  std::vector<Expected> expected;
  expected.reserve(total);
  std::size_t sent = 0;
  const std::size_t warmUp = total / 10;
  std::size_t bytesAfterWarmUp = 0;
  std::size_t peakBytes = 0;
  for (std::size_t i = 0; i < total; ++i) {
    const std::uint64_t value = 0x5000000000ull + i;
    LRESULT taken = 0;
    switch (i % 6) {
      case 0:
      case 1: {
        BrowseRequest request;
        request.m_sText1 = i % 6 == 0 ? L"departments" : L"pcs";
        request.m_nValue = value;
        request.m_nReplyCode = 40 + static_cast<std::uint32_t>(i % 6);
        request.m_nObjData = static_cast<std::uint32_t>(i);
        request.m_sPartialName = i % 6 == 0 ? L"" : L"eng";
        taken = console.SendCommand(i % 6 == 0 ? kBrowseDepartments : kBrowsePCs, BuildBrowseRequest(request));
        expected.push_back({Expected::kBrowse, request.m_nReplyCode, value});
        break;
      }
      case 2: {
        IPRangesRequest request;
        request.m_sText1 = L"ranges";
        request.m_nValue = value;
        request.m_nReplyCode = 52;
        taken = console.SendCommand(kGetIPRanges, BuildIPRangesRequest(request));
        expected.push_back({Expected::kRanges, 52, value});
        break;
      }
      case 3: {
        RecipientsRequest request;
        request.m_sText5 = L"Sales";
        taken = console.SendCommand(kMessageRecipients, BuildRecipientsRequest(request));
        break;  // answered with nothing
      }
      case 4: {
        RecipientsRequest request;
        request.m_sText4 = L"fail:execute";
        taken = console.SendCommand(kMessageRecipients, BuildRecipientsRequest(request));
        expected.push_back({Expected::kBareFailure, kFailureCode, 0});
        break;
      }
      default: {
        const std::uint8_t payload[] = {static_cast<std::uint8_t>(i)};
        taken = console.SendCommand(kUnknownCommand, payload, 1);
        expected.push_back({Expected::kBareFailure, kFailureCode, 0});
        break;
      }
    }
    ASSERT_EQ(taken, 1) << "command " << i << " not taken";
    ++sent;
    if (expected.size() > console.Replies().size() + kInFlight) {
      ASSERT_TRUE(console.WaitForReplies(expected.size() - kInFlight, kTimeoutMs))
          << "stalled after " << sent << " commands with " << console.Replies().size() << " replies";
    }
    if (i + 1 == warmUp) bytesAfterWarmUp = PrivateBytes(console.ProcessHandle());
    if ((i + 1) % 1000 == 0) peakBytes = std::max(peakBytes, PrivateBytes(console.ProcessHandle()));
  }
  ASSERT_TRUE(console.WaitForReplies(expected.size(), 4 * kTimeoutMs))
      << console.Replies().size() << " of " << expected.size() << " replies";
  // Nothing more comes: a reply too many would show after a last command.
  const std::uint8_t last[] = {0xEE};
  console.SendCommand(kUnknownCommand, last, 1);
  expected.push_back({Expected::kBareFailure, kFailureCode, 0});
  ASSERT_TRUE(console.WaitForReplies(expected.size(), kTimeoutMs));
  const std::size_t bytesAtEnd = PrivateBytes(console.ProcessHandle());
  const std::size_t workingSet = WorkingSet(console.ProcessHandle());

  ASSERT_EQ(console.Replies().size(), expected.size());
  std::size_t mismatches = 0;
  for (std::size_t n = 0; n < expected.size() && mismatches < 10; ++n) {
    const ConsoleReply& reply = console.Replies()[n];
    const Expected& want = expected[n];
    SCOPED_TRACE(testing::Message() << "reply " << n);
    bool good = reply.m_nCode == want.code && reply.m_hFrom == console.ProcessWindow();
    if (want.kind == Expected::kBrowse) {
      const auto decoded = DecodeBrowseReply(reply.m_vPayload);
      good = good && decoded && decoded->m_bHasResult && decoded->m_nValue == want.value;
    } else if (want.kind == Expected::kRanges) {
      const auto decoded = DecodeIPRangesReply(reply.m_vPayload);
      good = good && decoded && decoded->m_nValue == want.value && decoded->m_bRowsWellFormed &&
             !decoded->m_vRanges.empty();
    } else {
      good = good && reply.m_nSize == 0 && reply.m_bNullData;
    }
    if (!good) {
      ++mismatches;
      ADD_FAILURE() << "code " << reply.m_nCode << " size " << reply.m_nSize << ", expected code " << want.code;
    }
  }
  EXPECT_EQ(mismatches, 0u);

  // Flat after warm-up: a leak of some bytes per command would add up to
  // more than this over a long run.
  const std::size_t commandsAfterWarmUp = total - warmUp;
  const std::size_t allowed = (2u << 20) + 64 * commandsAfterWarmUp;
  std::printf("load: %zu commands, %zu replies; private bytes %zu KiB after warm-up (%zu commands), "
              "%zu KiB peak, %zu KiB at the end (growth %lld KiB, allowed %zu KiB); working set %zu KiB\n",
              total, expected.size(), bytesAfterWarmUp / 1024, warmUp, peakBytes / 1024, bytesAtEnd / 1024,
              (static_cast<long long>(bytesAtEnd) - static_cast<long long>(bytesAfterWarmUp)) / 1024,
              allowed / 1024, workingSet / 1024);
  ASSERT_GT(bytesAfterWarmUp, 0u) << "the process's memory could not be read";
  EXPECT_LE(bytesAtEnd, bytesAfterWarmUp + allowed) << "private bytes grew after warm-up";
  StopServing(console);
}

// --- Idle memory ---------------------------------------------------------------

// Large commands leave their blocks with the process's heap for the next
// command; once the process has been idle a while they go back to the
// system, although no command (and so no call of the heap) comes.
TEST(IdleMemory, BlocksKeptAfterLargeCommandsGoBackWhileTheProcessIdles) {
  GatewayConsole console(UniqueServerName("idlemem"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  BrowseRequest request;
  request.m_sText1 = L"departments";
  request.m_sPartialName.assign((std::size_t{1} << 20) - 4096, L'p');  // a request of about 1 MiB
  request.m_nFlags = 0x800;
  for (int i = 0; i < 3; ++i) {
    const std::size_t before = console.Replies().size();
    ASSERT_EQ(console.SendCommand(kBrowseDepartments, BuildBrowseRequest(request)), 1);
    ASSERT_TRUE(console.WaitForReplies(before + 1, 4 * kTimeoutMs));
  }
  const std::size_t afterCommands = PrivateBytes(console.ProcessHandle());
  ASSERT_NE(afterCommands, 0u);
  // The heap keeps a block for two seconds; the bound is for a loaded machine.
  constexpr std::size_t kHandedBack = std::size_t{1} << 20;
  std::size_t now = afterCommands;
  for (int waited = 0; waited < 150 && now + kHandedBack > afterCommands; ++waited) {
    Sleep(100);
    now = PrivateBytes(console.ProcessHandle());
  }
  EXPECT_LE(now + kHandedBack, afterCommands)
      << "private bytes " << (afterCommands >> 10) << " KiB after the commands, " << (now >> 10)
      << " KiB after 15 s idle";
  StopServing(console);
}

// --- Large payloads -----------------------------------------------------------

TEST(ReliabilityPayloads, SizesUpToOneMiBAreTakenWhole) {
  GatewayConsole console(UniqueServerName("sizes"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  // Small sizes as commands without a handler (cbData 0 is never answered);
  // larger ones as browse requests whose partial name fills the payload, so
  // the reply's echo of that name shows the whole payload was copied.
  for (std::uint32_t size : {0u, 1u, 2u, 3u, 255u, 4096u}) {
    SCOPED_TRACE(testing::Message() << "unknown command, " << size << " bytes");
    const std::vector<std::uint8_t> payload(size, 0x7A);
    const std::size_t before = console.Replies().size();
    EXPECT_EQ(console.SendCommand(kUnknownCommand, payload), 1);
    // The next command shows whether this one was answered.
    EXPECT_EQ(console.SendCommand(4, "n", 1), 1);
    ASSERT_TRUE(console.WaitForReplies(before + (size == 0 ? 1 : 2), kTimeoutMs));
    ASSERT_EQ(console.Replies().size(), before + (size == 0 ? 1 : 2));
    for (std::size_t n = before; n < console.Replies().size(); ++n) ExpectFailureReply(console, console.Replies()[n]);
    // Intake logs the size it took; an empty message is not taken at all.
    const auto log = console.ReadLog();
    ASSERT_TRUE(log.has_value());
    bool logged = false;
    for (const auto& line : *log) {
      if (line.find(L": Received command 3 data size " + std::to_wstring(size)) != std::wstring::npos) logged = true;
    }
    EXPECT_EQ(logged, size > 0);
  }

  const BrowseRequest empty = [] {
    BrowseRequest r;
    r.m_sText1 = L"departments";
    r.m_nFlags = 0x100;  // whole-name match: a long name matches nothing
    return r;
  }();
  const std::size_t header = BuildBrowseRequest(empty).size();  // partial name is the empty text
  for (std::size_t size : {std::size_t{4096}, std::size_t{65536}, std::size_t{(1u << 20) - 1}, std::size_t{1u << 20}}) {
    SCOPED_TRACE(testing::Message() << "browse, " << size << " bytes");
    BrowseRequest request = empty;
    request.m_nValue = size;
    request.m_nReplyCode = 77;
    request.m_sPartialName.assign(size - header, L'p');
    for (std::size_t k = 0; k < request.m_sPartialName.size(); k += 997) request.m_sPartialName[k] = static_cast<wchar_t>(L'0' + k % 10);
    const std::vector<std::uint8_t> payload = BuildBrowseRequest(request);
    ASSERT_EQ(payload.size(), size);
    const std::size_t before = console.Replies().size();
    EXPECT_EQ(console.SendCommand(kBrowseDepartments, payload), 1);
    ASSERT_TRUE(console.WaitForReplies(before + 1, kTimeoutMs));
    const ConsoleReply& reply = console.Replies()[before];
    EXPECT_EQ(reply.m_nCode, 77u);
    const auto decoded = DecodeBrowseReply(reply.m_vPayload);
    ASSERT_TRUE(decoded.has_value()) << "reply of " << reply.m_nSize << " bytes fits no browse layout";
    EXPECT_TRUE(decoded->m_bHasResult);
    EXPECT_EQ(decoded->m_nValue, size);
    EXPECT_EQ(decoded->m_sResult, L"");
    EXPECT_TRUE(decoded->m_sPartialName == request.m_sPartialName) << "the echoed name differs";
    const auto log = console.ReadLog();
    ASSERT_TRUE(log.has_value());
    bool logged = false;
    for (const auto& line : *log) {
      if (line.find(L": Received command 0 data size " + std::to_wstring(size)) != std::wstring::npos) logged = true;
    }
    EXPECT_TRUE(logged) << "no intake line with the size";
  }
  StopServing(console);
}

TEST(ReliabilityPayloads, OneMiBBrowseResultArrivesWhole) {
  // 16,384 departments of 63 characters and a line feed: 1 MiB of result.
  wchar_t folder[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring path = std::wstring(folder) + L"tolv-1mib-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  std::wstring result;
  {
    std::ofstream file(path.c_str(), std::ios::binary);
    ASSERT_TRUE(file.good());
    for (int n = 0; n < 16384; ++n) {
      char name[64];
      std::snprintf(name, sizeof name, "Department %05d ", n);
      std::string line = name;
      line.resize(63, static_cast<char>('a' + n % 26));
      file << "department|" << line << "\n";
      result += std::wstring(line.begin(), line.end()) + L"\n";
    }
  }
  ASSERT_EQ(result.size(), 1u << 20);

  GatewayConsole console(UniqueServerName("bigresult"));
  // The agent takes the data file's Windows path as it is.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TOLV_AGENT_DIRECTORY_FILE", path.c_str()));
  ASSERT_EQ(console.CreateCloseMutex(), 0u);
  ASSERT_TRUE(console.Start(GwCommsExe()));
  ASSERT_NE(console.WaitForWindow(kTimeoutMs), nullptr) << NoWindowCause(console);

  BrowseRequest request;
  request.m_sText1 = L"departments";
  request.m_nValue = 0xB16;
  request.m_nReplyCode = 88;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const std::size_t before = console.Replies().size();
    EXPECT_EQ(console.SendCommand(kBrowseDepartments, BuildBrowseRequest(request)), 1);
    ASSERT_TRUE(console.WaitForReplies(before + 1, 4 * kTimeoutMs));
    const ConsoleReply& reply = console.Replies()[before];
    EXPECT_EQ(reply.m_nCode, 88u);
    const auto decoded = DecodeBrowseReply(reply.m_vPayload);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->m_sResult.size(), result.size());
    EXPECT_TRUE(decoded->m_sResult == result) << "the 1 MiB result differs";
  }
  const auto log = console.ReadLog();
  ASSERT_TRUE(log.has_value());
  ASSERT_FALSE(log->empty());
  EXPECT_NE(log->back().find(L": Send back result data length 1048576"), std::wstring::npos) << Printable(log->back());
  StopServing(console);
  DeleteFileW(path.c_str());
}

// --- Faults -------------------------------------------------------------------

// A console on a thread of its own sends a burst and goes away with its
// window while many of the commands are still queued. Their replies go
// nowhere; the process goes on and answers the next console window.
struct BurstJob {
  std::wstring server;
  HWND target;
  std::uint32_t first;
  std::uint32_t count;
  std::size_t taken = 0;
  std::size_t delivered = 0;  // replies that reached the console before it went
};

DWORD WINAPI BurstThenGo(void* parameter) {
  auto* job = static_cast<BurstJob*>(parameter);
  GatewayConsole console(job->server);
  for (std::uint32_t i = 0; i < job->count; ++i) {
    const std::uint8_t payload[] = {static_cast<std::uint8_t>(i)};
    if (console.SendCommandTo(job->target, job->first + i, payload, 1) == 1) ++job->taken;
  }
  job->delivered = console.Replies().size();
  return 0;  // the console's window is destroyed, then its thread ends
}

TEST(ReliabilityFaults, ConsoleWindowGoneWithCommandsQueued) {
  constexpr std::uint32_t kBurst = 1000;
  constexpr std::uint32_t kFirst = 2000;
  GatewayConsole console(UniqueServerName("gone"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  BurstJob job{console.ServerName(), console.ProcessWindow(), kFirst, kBurst};
  UniqueHandle thread(CreateThread(nullptr, 0, &BurstThenGo, &job, 0, nullptr));
  ASSERT_TRUE(thread);
  ASSERT_EQ(WaitForSingleObject(thread.Get(), 4 * kTimeoutMs), WAIT_OBJECT_0);
  ASSERT_EQ(job.taken, std::size_t{kBurst});
  ASSERT_LT(job.delivered, std::size_t{kBurst}) << "every command was answered before the window went; nothing was queued";
  std::printf("gone: %zu of %u replies reached the console before its window went\n", job.delivered, kBurst);

  // The process works through the rest of the queue, replying into the void.
  const std::wstring lastHandled = L"Got command for server UNKNOWN (" + std::to_wstring(kFirst + kBurst - 1) + L")";
  bool handledAll = false;
  const ULONGLONG deadline = GetTickCount64() + 4 * kTimeoutMs;
  while (!handledAll && GetTickCount64() < deadline) {
    const auto log = console.ReadLog();
    ASSERT_TRUE(log.has_value()) << "the process's log cannot be read: has it ended?";
    handledAll = !log->empty() && log->back().find(lastHandled) != std::wstring::npos;
    if (!handledAll) Sleep(20);
  }
  ASSERT_TRUE(handledAll) << "the queued commands were not all handled";
  EXPECT_TRUE(console.Replies().empty()) << "a reply went to a console that sent nothing";
  EXPECT_FALSE(console.HasExited());

  // A new console window is served: its command gets its own reply.
  GatewayConsole next(console.ServerName());
  ASSERT_EQ(next.WaitForWindowOf(console.ProcessId(), kTimeoutMs), console.ProcessWindow());
  next.SetReplyTracing(true);
  EXPECT_EQ(next.SendCommandTo(console.ProcessWindow(), kUnknownCommand, "x", 1), 1);
  ASSERT_TRUE(next.WaitForReplies(1, kTimeoutMs));
  ASSERT_EQ(next.Replies().size(), 1u);
  EXPECT_EQ(next.Replies()[0].m_nCode, kFailureCode);
  EXPECT_EQ(next.Replies()[0].m_hFrom, console.ProcessWindow());
  EXPECT_EQ(next.Replies()[0].m_oAnswers, std::optional<std::int32_t>(kUnknownCommand));
  StopServing(console);
}

// Two console windows send in turn, in a burst. Each reply must go to the
// window that sent the latest WM_COPYDATA before the reply was sent, which
// the log tells: its "Console HWND" lines against its "Got command" lines.
TEST(ReliabilityFaults, TwoConsoleWindowsInTurnEachReplyGoesToTheLatestSender) {
  constexpr std::uint32_t kFirst = 3000;
  constexpr std::uint32_t kCommands = 120;  // 3 lines each: stays inside the 500-line log
  GatewayConsole first(UniqueServerName("turns"));
  ASSERT_NO_FATAL_FAILURE(StartServing(first));
  GatewayConsole second(first.ServerName());
  ASSERT_EQ(second.WaitForWindowOf(first.ProcessId(), kTimeoutMs), first.ProcessWindow());  // for its reply tracing
  first.SetReplyTracing(true);
  second.SetReplyTracing(true);
  GatewayConsole* consoles[] = {&first, &second};
  for (std::uint32_t i = 0; i < kCommands; ++i) {
    // Turns of uneven length, and an empty message now and then, which
    // moves the reply target without a command.
    GatewayConsole& sender = *consoles[(i / (1 + i % 3)) % 2];
    ASSERT_EQ(sender.SendCommandTo(first.ProcessWindow(), kFirst + i, "t", 1), 1);
    if (i % 7 == 3) {
      ASSERT_EQ(consoles[(i + 1) % 2]->SendCommandTo(first.ProcessWindow(), 0, nullptr, 0), 1);
    }
  }
  const ULONGLONG deadline = GetTickCount64() + 4 * kTimeoutMs;
  while (first.Replies().size() + second.Replies().size() < kCommands && GetTickCount64() < deadline) {
    first.PumpFor(20);
  }
  ASSERT_EQ(first.Replies().size() + second.Replies().size(), kCommands) << "replies lost";

  // Who was the latest sender when each command was handled.
  const auto log = first.ReadLog();
  ASSERT_TRUE(log.has_value());
  std::vector<HWND> targetOf(kCommands, nullptr);
  std::wstring latest;
  for (const auto& line : *log) {
    const auto colon = line.find(L": ");
    const std::wstring message = colon == std::wstring::npos ? line : line.substr(colon + 2);
    if (message.rfind(L"Console HWND ", 0) == 0) latest = message.substr(13);
    if (const auto number = ParseGotCommandLine(line)) {
      const auto index = static_cast<std::uint32_t>(*number) - kFirst;
      ASSERT_LT(index, kCommands);
      for (GatewayConsole* c : consoles) {
        if (e2e::Hex(c->OwnWindow()) == latest) targetOf[index] = c->OwnWindow();
      }
    }
  }
  std::size_t checked = 0;
  for (GatewayConsole* c : consoles) {
    for (const ConsoleReply& reply : c->Replies()) {
      ExpectFailureReply(first, reply);
      ASSERT_TRUE(reply.m_oAnswers.has_value());
      const auto index = static_cast<std::uint32_t>(*reply.m_oAnswers) - kFirst;
      ASSERT_LT(index, kCommands);
      EXPECT_EQ(targetOf[index], c->OwnWindow()) << "the reply to command " << index << " went to the wrong window";
      ++checked;
    }
  }
  EXPECT_EQ(checked, std::size_t{kCommands});
  // Both windows were sent replies: the turns did move the target.
  EXPECT_FALSE(first.Replies().empty());
  EXPECT_FALSE(second.Replies().empty());
  StopServing(first);
}

// Copy-data structures that no honest console sends: a size without data.
// The process survives them and goes on serving.
TEST(ReliabilityFaults, CopyDataWithASizeButNoDataIsSurvived) {
  GatewayConsole console(UniqueServerName("nodata"));
  console.SetReplyTracing(true);
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  for (std::uint32_t size : {1u, 5u, 4096u}) {
    SCOPED_TRACE(testing::Message() << "cbData " << size << ", lpData null");
    COPYDATASTRUCT copy = {};
    copy.dwData = kUnknownCommand;
    copy.cbData = size;
    copy.lpData = nullptr;
    SendMessageW(console.ProcessWindow(), WM_COPYDATA, reinterpret_cast<WPARAM>(console.OwnWindow()),
                 reinterpret_cast<LPARAM>(&copy));
    const std::size_t before = console.Replies().size();
    EXPECT_EQ(console.SendCommand(4, "n", 1), 1);
    ASSERT_TRUE(console.WaitForReplies(before + 1, kTimeoutMs)) << "the process no longer serves";
    EXPECT_FALSE(console.HasExited());
  }
  // The system delivers such a structure as an empty message: nothing taken.
  const auto log = console.ReadLog();
  ASSERT_TRUE(log.has_value());
  for (const auto& line : *log) EXPECT_EQ(line.find(L"Received command 3 "), std::wstring::npos) << Printable(line);
  StopServing(console);
}

// The console process is killed while it holds the close mutex: the mutex is
// abandoned, and the process ends (not by a fail-stop).
TEST(ReliabilityFaults, ConsoleKilledHoldingTheMutexEndsTheProcess) {
  const std::wstring server = UniqueServerName("killed");
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE inRead = nullptr, inWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&inRead, &inWrite, &inherit, 0));
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  UniqueHandle toolIn(inWrite), childIn(inRead);
  const UniqueHandle tool =
      e2e::StartGwConsole(server, childIn.Get(), GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE));
  ASSERT_TRUE(tool);
  childIn.Reset();
  const std::string script = "raw 3 01\nwait-replies 1 20000\n";
  DWORD written = 0;
  WriteFile(toolIn.Get(), script.data(), static_cast<DWORD>(script.size()), &written, nullptr);

  // The process, once it has answered the tool.
  const HWND window = e2e::WaitForProcessWindow(server);
  ASSERT_NE(window, nullptr);
  const UniqueHandle process = e2e::OpenWindowProcess(window);
  ASSERT_TRUE(process);
  GatewayConsole observer(server);
  EXPECT_EQ(observer.SendCommandTo(window, kUnknownCommand, "o", 1), 1);
  ASSERT_TRUE(observer.WaitForReplies(1, kTimeoutMs)) << "the process does not serve";

  ASSERT_TRUE(TerminateProcess(tool.Get(), 9));
  ASSERT_EQ(WaitForSingleObject(tool.Get(), kTimeoutMs), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(process.Get(), kTimeoutMs), WAIT_OBJECT_0) << "the process outlived its killed console";
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process.Get(), &code));
  EXPECT_NE(code, kFailStopExit);
}

}  // namespace
}  // namespace gwconsole
