// The gateway commands end to end under Wine: the console peer (tolv_console)
// sends each command to the real TolvGWComms.exe, which drives the registered
// TolvGatewayAgent.dll over COM; the replies and the log are read back the
// way the console sees them. The agent answers from agent/sample-directory.txt
// and fails on request through the switches in text 4 (docs/AGENT.md).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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
using e2e::NoWindowCause;
using e2e::kUnknownCommand;
using e2e::UniqueServerName;

// The sample departments as the agent hands them out (UTF-16), and as the
// console receives them through the ANSI code page 1252.
const std::wstring kAllDepartments =
    L"Sales\nWholesale\nEngineering\nCaf\u00E9 S\u00FCd\nDzia\u0142 \u0141\u0105czno\u015Bci\n"
    L"\u041E\u0442\u0434\u0435\u043B \u043A\u0430\u0434\u0440\u043E\u0432\n\u958B\u767A\u90E8\n"
    L"Notation \U0001D11E\n";  // a surrogate pair: two UTF-16 code units
// The platform's default conversion (no flags) writes a Latin letter that 1252
// lacks as its base letter ("best fit": \u0142 -> l); scripts without such
// a fit become "?", one for each UTF-16 code unit (as Wine 8 converts).
const std::wstring kAllDepartmentsReceived =
    L"Sales\nWholesale\nEngineering\nCaf\u00E9 S\u00FCd\nDzial Lacznosci\n????? ??????\n???\nNotation ??\n";

class GatewayE2E : public ::testing::Test {
 protected:
  void SetUp() override { StartProcess(); }

  void StartProcess() {
    ASSERT_EQ(GetACP(), 1252u) << "the expectations below are written for the ANSI code page 1252";
    // The process inherits this: its agent reads the checkout's sample data,
    // whichever build tree's DLL is registered in the shared prefix.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TOLV_AGENT_DIRECTORY_FILE", m_sDataFile.c_str()));
    ASSERT_EQ(m_console.CreateCloseMutex(), 0u);
    ASSERT_TRUE(m_console.Start(WindowsPathFromBuildPath(TOLV_GWCOMMS_EXE)));
    if (m_console.WaitForWindow(kTimeoutMs) == nullptr) FAIL() << NoWindowCause(m_console);
    m_console.SetReplyTracing(true);
  }

  void TearDown() override {
    if (m_console.ReleaseCloseMutex()) {
      EXPECT_TRUE(m_console.WaitForExit(kTimeoutMs).has_value()) << "the process did not stop";
    }
  }

  // Sends one command and waits for `replies` new replies in all.
  void Send(std::uint32_t number, const std::vector<std::uint8_t>& payload) {
    EXPECT_EQ(m_console.SendCommand(number, payload), 1) << "intake did not take command " << number;
  }
  const ConsoleReply* AwaitReply(std::size_t index) {
    if (!m_console.WaitForReplies(index + 1, kTimeoutMs)) {
      std::string log;
      for (const auto& m : LogMessages()) log += "\n  " + Printable(m);
      const auto code = m_console.HasExited() ? m_console.WaitForExit(0) : std::nullopt;
      ADD_FAILURE() << "no reply " << index + 1 << " (have " << m_console.Replies().size() << "); process "
                    << (code ? "ended with " + std::to_string(static_cast<long>(*code)) : std::string("runs"))
                    << "; log:" << log;
      return nullptr;
    }
    return &m_console.Replies()[index];
  }

  // The log's messages without their "<n>: " numbers, oldest first.
  std::vector<std::wstring> LogMessages() {
    std::vector<std::wstring> messages;
    const auto lines = m_console.ReadLog();
    EXPECT_TRUE(lines.has_value()) << "the log list box could not be read";
    if (!lines) return messages;
    for (const auto& line : *lines) {
      const auto colon = line.find(L": ");
      messages.push_back(colon == std::wstring::npos ? line : line.substr(colon + 2));
    }
    return messages;
  }
  bool Logged(const std::wstring& message) {
    for (const auto& m : LogMessages()) {
      if (m == message) return true;
    }
    return false;
  }
  // The messages logged after the newest "Got command ..." line.
  std::vector<std::wstring> MessagesOfLastCommand() {
    const auto all = LogMessages();
    std::size_t start = all.size();
    while (start > 0 && all[start - 1].rfind(L"Got command", 0) != 0) --start;
    return std::vector<std::wstring>(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
  }

  GatewayConsole m_console{UniqueServerName("GWE2E")};
  std::wstring m_sDataFile = WindowsPathFromBuildPath(TOLV_SAMPLE_DIRECTORY);
};

struct BrowseCase {
  const char* name;
  std::uint32_t command;
  const wchar_t* text1;
  const wchar_t* text2;
  const wchar_t* text4;
  std::uint32_t flags;
  const wchar_t* partial;
  std::uint32_t replyCode;
  std::wstring agentText;     // what the agent answers, in UTF-16
  std::wstring receivedText;  // the same after the trip through code page 1252
};

TEST_F(GatewayE2E, BrowseAnswersWithTheAgentsResultAndEchoesTheRequest) {
  const BrowseCase cases[] = {
      {"all departments, outside 1252 as ?", kBrowseDepartments, L"departments", L"", L"", 0, L"", 40,
       kAllDepartments, kAllDepartmentsReceived},
      {"partial name without flags", kBrowseDepartments, L"departments", L"", L"", 0, L"sal", 41,
       L"Sales\nWholesale\n", L"Sales\nWholesale\n"},
      {"0x100: whole name only", kBrowseDepartments, L"departments", L"", L"", 0x100, L"sales", 42, L"Sales\n",
       L"Sales\n"},
      {"0x100: a part is no match", kBrowseDepartments, L"departments", L"", L"", 0x100, L"Sal", 43, L"", L""},
      {"0x800 with empty partial name keeps all", kBrowseDepartments, L"departments", L"", L"", 0x800, L"", 44,
       kAllDepartments, kAllDepartmentsReceived},
      {"0x900: only the whole-name operation", kBrowseDepartments, L"departments", L"", L"", 0x900, L"ale", 45, L"",
       L""},
      {"PCs by partial name", kBrowsePCs, L"pcs", L"", L"", 0, L"eng", 46, L"ENG-BUILD\nENG-LAB-7\n",
       L"ENG-BUILD\nENG-LAB-7\n"},
      {"PCs of one department", kBrowsePCs, L"pcs", L"Sales", L"", 0x800, L"", 47, L"SALES-01\nSALES-02\n",
       L"SALES-01\nSALES-02\n"},
      {"success under reply code 6", kBrowsePCs, L"pcs", L"", L"", 0x100, L"WHS-01", 6, L"WHS-01\n",
       L"WHS-01\n"},
      {"the agent is given number 256 and the flags", kBrowseDepartments, L"x", L"y", L"echo", 0x900, L"N", 48,
       L"text1=[x] text2=[y] text3=[t3] text4=[echo] number=256 flags=0x900 name=[N] partial=(unset)\n",
       L"text1=[x] text2=[y] text3=[t3] text4=[echo] number=256 flags=0x900 name=[N] partial=(unset)\n"},
  };
  std::size_t index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrowseRequest request;
    request.m_sText1 = c.text1;
    request.m_sText2 = c.text2;
    request.m_sText3 = L"t3";
    request.m_sText4 = c.text4;
    request.m_nValue = 0x1122334455667788ull + index;
    request.m_nReplyCode = c.replyCode;
    request.m_nObjData = 0xAB00u + static_cast<std::uint32_t>(index);
    request.m_nFlags = c.flags;
    request.m_sPartialName = c.partial;
    Send(c.command, BuildBrowseRequest(request));
    const ConsoleReply* reply = AwaitReply(index++);
    if (reply == nullptr) return;

    EXPECT_EQ(reply->m_nCode, c.replyCode);
    EXPECT_EQ(reply->m_hFrom, m_console.ProcessWindow());
    EXPECT_EQ(reply->m_oAnswers, std::optional<std::int32_t>(static_cast<std::int32_t>(c.command)));
    const auto decoded = DecodeBrowseReply(reply->m_vPayload);
    ASSERT_TRUE(decoded.has_value()) << "payload fits no browse layout";
    EXPECT_TRUE(decoded->m_bHasResult);
    EXPECT_EQ(decoded->m_sText1, request.m_sText1);
    EXPECT_EQ(decoded->m_nValue, request.m_nValue);
    EXPECT_EQ(decoded->m_nObjData, request.m_nObjData);
    EXPECT_EQ(decoded->m_sResult, c.receivedText) << Printable(decoded->m_sResult);
    EXPECT_EQ(decoded->m_sPartialName, request.m_sPartialName);

    // The length counts the agent's UTF-16 text, not the payload's bytes.
    const auto messages = MessagesOfLastCommand();
    wchar_t browseLine[160];
    wsprintfW(browseLine, L"DoBrowse flags %x, partial name [%s], objData %x", c.flags, c.partial,
              request.m_nObjData);
    const std::vector<std::wstring> expected = {
        browseLine, L"Send back result data length " + std::to_wstring(c.agentText.size())};
    EXPECT_EQ(std::vector<std::wstring>(messages.begin(), messages.end()), expected);
  }
}

TEST_F(GatewayE2E, BrowseFailureRepliesWithTheRequestsFirstThreeFields) {
  struct Case {
    const char* name;
    std::uint32_t command;
    const wchar_t* text1;
    const wchar_t* text4;
  } cases[] = {
      {"Execute fails on request", kBrowseDepartments, L"departments", L"fail:execute"},
      {"Execute fails on request, PCs", kBrowsePCs, L"pcs", L"note;fail:execute"},
      {"nothing the agent can browse", kBrowsePCs, L"printers", L""},
  };
  std::size_t index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrowseRequest request;
    request.m_sText1 = c.text1;
    request.m_sText4 = c.text4;
    request.m_nValue = 0xFEDCBA9876543210ull;
    request.m_nReplyCode = 0;
    request.m_nObjData = 0x77u;
    request.m_nFlags = 0x800;
    request.m_sPartialName = L"sa";
    Send(c.command, BuildBrowseRequest(request));
    const ConsoleReply* reply = AwaitReply(index++);
    if (reply == nullptr) return;
    EXPECT_EQ(reply->m_nCode, kFailureCode);
    const auto decoded = DecodeBrowseReply(reply->m_vPayload);
    ASSERT_TRUE(decoded.has_value()) << "payload fits no browse layout";
    EXPECT_FALSE(decoded->m_bHasResult) << "a failure carries no result and no partial name";
    EXPECT_EQ(decoded->m_sText1, request.m_sText1);
    EXPECT_EQ(decoded->m_nValue, request.m_nValue);
    EXPECT_EQ(decoded->m_nObjData, request.m_nObjData);
    const auto messages = MessagesOfLastCommand();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), L"Browse error");
  }
}

IPRangesRequest RangesRequest(const wchar_t* text4) {
  IPRangesRequest request;
  request.m_sText1 = L"ranges";
  request.m_sText4 = text4;
  request.m_nValue = 0x0102030405060708ull;
  request.m_nReplyCode = 52;
  request.m_nEcho = 0xE0E0u;
  request.m_nFlags = 0x12345678;
  request.m_sText5 = L"fail:execute";  // never given to the agent, so it cannot fail the run
  return request;
}

TEST_F(GatewayE2E, IPRangesArriveAsRowsWithFailedRangesLeftOut) {
  const std::vector<IPRange> all = {
      {L"10.0.0.1", L"10.0.0.9", L"Lab", 3},
      {L"192.168.1.1", L"192.168.1.50", L"Office", 7},
      {L"172.16.0.1", L"172.16.0.254", L"Warehouse", 12},
      {L"10.20.0.1", L"10.20.0.99", L"?????", -4},
  };
  // UTF-16 length of the agent's list: the Cyrillic name is 5 code units.
  const auto agentLength = [](const std::vector<IPRange>& rows) {
    std::size_t n = 0;
    for (const auto& r : rows) {
      n += r.m_sFrom.size() + r.m_sTo.size() + r.m_sName.size() + std::to_wstring(r.m_nNumber).size() + 4;
    }
    return n;
  };
  struct Case {
    const char* name;
    const wchar_t* text4;
    std::vector<IPRange> rows;
  } cases[] = {
      {"every range", L"", all},
      {"the second of four fails", L"fail:range:1", {all[0], all[2], all[3]}},
      {"first and last fail", L"fail:range:0 fail:range:3", {all[1], all[2]}},
      {"a count of 0", L"count:0", {}},
      {"a negative count", L"count:-3", {}},
  };
  std::size_t index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IPRangesRequest request = RangesRequest(c.text4);
    Send(kGetIPRanges, BuildIPRangesRequest(request));
    const ConsoleReply* reply = AwaitReply(index++);
    if (reply == nullptr) return;
    EXPECT_EQ(reply->m_nCode, request.m_nReplyCode);
    EXPECT_EQ(reply->m_hFrom, m_console.ProcessWindow());
    const auto decoded = DecodeIPRangesReply(reply->m_vPayload);
    ASSERT_TRUE(decoded.has_value()) << "payload does not have the success layout";
    EXPECT_EQ(decoded->m_sText1, request.m_sText1);
    EXPECT_EQ(decoded->m_nValue, request.m_nValue);
    EXPECT_EQ(decoded->m_nEcho, request.m_nEcho);
    EXPECT_EQ(decoded->m_sText5, request.m_sText5);
    ASSERT_TRUE(decoded->m_bRowsWellFormed) << Printable(decoded->m_sRangeList);
    ASSERT_EQ(decoded->m_vRanges.size(), c.rows.size()) << Printable(decoded->m_sRangeList);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(decoded->m_vRanges[i].m_sFrom, c.rows[i].m_sFrom);
      EXPECT_EQ(decoded->m_vRanges[i].m_sTo, c.rows[i].m_sTo);
      EXPECT_EQ(decoded->m_vRanges[i].m_sName, c.rows[i].m_sName);
      EXPECT_EQ(decoded->m_vRanges[i].m_nNumber, c.rows[i].m_nNumber);
    }
    const auto messages = MessagesOfLastCommand();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), L"Send back result data length " + std::to_wstring(agentLength(c.rows)));
  }
}

TEST_F(GatewayE2E, IPRangesExecuteFailureIsTheBareFailureReply) {
  Send(kGetIPRanges, BuildIPRangesRequest(RangesRequest(L"fail:execute")));
  const ConsoleReply* reply = AwaitReply(0);
  if (reply == nullptr) return;
  ExpectFailureReply(m_console, *reply);
  const auto messages = MessagesOfLastCommand();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), L"Browse error");
}

// The process keeps the large blocks of one command (the intake's copy, the
// request's strings, the conversion scratch, the reply) for the next. Large
// commands of falling and rising sizes, each of its own letters, with small
// ones between them: every reply must be exactly its own request's echo,
// with no byte of an earlier command in it.
TEST_F(GatewayE2E, LargeCommandsLeaveNoBytesInTheRepliesThatFollow) {
  struct Case {
    const char* name;
    std::uint32_t command;
    std::size_t echoLength;  // text 1 of the IP ranges, the partial name of a browse
    wchar_t echoLetter;
    std::size_t trailingLength;  // text 5 of the IP ranges, text 3 of a browse
    wchar_t trailingLetter;
  } cases[] = {
      {"large IP ranges", kGetIPRanges, 200000, L'P', 60000, L'Q'},
      {"a little smaller: the same kept blocks", kGetIPRanges, 199000, L'R', 59000, L'S'},
      {"small after large", kGetIPRanges, 10, L'T', 3, L'U'},
      {"empty texts after large", kGetIPRanges, 0, L'-', 0, L'-'},
      {"large browse", kBrowseDepartments, 100000, L'V', 300000, L'W'},
      {"small browse after it", kBrowseDepartments, 2, L'X', 1, L'Y'},
      {"larger again", kGetIPRanges, 250000, L'Z', 1000, L'a'},
  };
  std::optional<std::wstring> rangeList;  // every success reply carries the same one
  std::size_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring echo(c.echoLength, c.echoLetter);
    const std::wstring trailing(c.trailingLength, c.trailingLetter);
    const ConsoleReply* reply = nullptr;
    if (c.command == kGetIPRanges) {
      IPRangesRequest request = RangesRequest(L"");
      request.m_sText1 = echo;
      request.m_sText5 = trailing;
      Send(c.command, BuildIPRangesRequest(request));
      reply = AwaitReply(index++);
      if (reply == nullptr) return;
      ASSERT_EQ(reply->m_nCode, request.m_nReplyCode);
      const auto decoded = DecodeIPRangesReply(reply->m_vPayload);
      ASSERT_TRUE(decoded.has_value()) << "payload does not have the success layout exactly";
      EXPECT_TRUE(decoded->m_sText1 == echo) << "text 1 of " << decoded->m_sText1.size() << " characters";
      EXPECT_EQ(decoded->m_nValue, request.m_nValue);
      EXPECT_EQ(decoded->m_nEcho, request.m_nEcho);
      EXPECT_TRUE(decoded->m_sText5 == trailing) << "text 5 of " << decoded->m_sText5.size() << " characters";
      ASSERT_TRUE(decoded->m_bRowsWellFormed);
      EXPECT_EQ(decoded->m_vRanges.size(), 4u);
      if (!rangeList) rangeList = decoded->m_sRangeList;
      EXPECT_EQ(decoded->m_sRangeList, *rangeList);
    } else {
      BrowseRequest request;
      request.m_sText1 = L"departments";
      request.m_sText3 = trailing;
      request.m_nValue = 0x0A0B0C0D0E0F1011ull + index;
      request.m_nReplyCode = 61;
      request.m_nObjData = 0x5150u;
      request.m_nFlags = 0x100;  // the whole name: a long one matches nothing
      request.m_sPartialName = echo;
      Send(c.command, BuildBrowseRequest(request));
      reply = AwaitReply(index++);
      if (reply == nullptr) return;
      ASSERT_EQ(reply->m_nCode, request.m_nReplyCode);
      const auto decoded = DecodeBrowseReply(reply->m_vPayload);
      ASSERT_TRUE(decoded.has_value()) << "payload fits no browse layout exactly";
      ASSERT_TRUE(decoded->m_bHasResult);
      EXPECT_EQ(decoded->m_sText1, request.m_sText1);
      EXPECT_EQ(decoded->m_nValue, request.m_nValue);
      EXPECT_EQ(decoded->m_nObjData, request.m_nObjData);
      EXPECT_EQ(decoded->m_sResult, L"");
      EXPECT_TRUE(decoded->m_sPartialName == echo) << "partial name of " << decoded->m_sPartialName.size()
                                                    << " characters";
    }
  }
}

TEST_F(GatewayE2E, RecipientsSendNothingOnSuccessAndTheBareFailureOnError) {
  RecipientsRequest ok;
  ok.m_sText1 = L"recipients";
  ok.m_nNumber = 99;
  ok.m_sText5 = L"Sales";
  Send(kMessageRecipients, BuildRecipientsRequest(ok));
  // The next command's reply is the first reply of all: the success sent nothing.
  Send(kUnknownCommand, {0});  // an empty message would be dropped at intake
  const ConsoleReply* first = AwaitReply(0);
  if (first == nullptr) return;
  ExpectFailureReply(m_console, *first);
  EXPECT_EQ(first->m_oAnswers, std::optional<std::int32_t>(static_cast<std::int32_t>(kUnknownCommand)));
  EXPECT_FALSE(Logged(L"Get message recipients error"));

  RecipientsRequest failing = ok;
  failing.m_sText4 = L"fail:execute";
  Send(kMessageRecipients, BuildRecipientsRequest(failing));
  const ConsoleReply* second = AwaitReply(1);
  if (second == nullptr) return;
  ExpectFailureReply(m_console, *second);
  EXPECT_EQ(second->m_oAnswers, std::optional<std::int32_t>(static_cast<std::int32_t>(kMessageRecipients)));
  const auto messages = MessagesOfLastCommand();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), L"Get message recipients error");
}

// More ranges than the range list's first buffer holds (2047 characters):
// the list grows and arrives whole, in order.
class GatewayLongRangeList : public GatewayE2E {
 protected:
  static constexpr int kRanges = 150;  // about 6,000 characters

  void SetUp() override {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    m_sDataFile = std::wstring(temp) + L"tolv-ranges-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    std::string data;
    for (int i = 0; i < kRanges; ++i) {
      const std::string n = std::to_string(i);
      data += "range|10.1." + n + ".1|10.1." + n + ".254|Segment number " + n + "|" + std::to_string(i * 3 - 7) + "\n";
    }
    {
      const UniqueFileHandle file(CreateFileW(m_sDataFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      ASSERT_TRUE(file);
      DWORD written = 0;
      ASSERT_TRUE(WriteFile(file.Get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
      ASSERT_EQ(written, data.size());
    }  // closed before the process reads it
    StartProcess();
  }
  void TearDown() override {
    GatewayE2E::TearDown();
    DeleteFileW(m_sDataFile.c_str());
  }
};

TEST_F(GatewayLongRangeList, ArrivesWholeInOrder) {
  Send(kGetIPRanges, BuildIPRangesRequest(RangesRequest(L"")));
  const ConsoleReply* reply = AwaitReply(0);
  if (reply == nullptr) return;
  const auto decoded = DecodeIPRangesReply(reply->m_vPayload);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_TRUE(decoded->m_bRowsWellFormed);
  ASSERT_EQ(decoded->m_vRanges.size(), static_cast<std::size_t>(kRanges));
  std::wstring expected;
  for (int i = 0; i < kRanges; ++i) {
    const std::wstring n = std::to_wstring(i);
    expected += L"10.1." + n + L".1|10.1." + n + L".254|Segment number " + n + L"|" + std::to_wstring(i * 3 - 7) + L"\n";
  }
  ASSERT_GT(expected.size(), 2047u);
  EXPECT_EQ(decoded->m_sRangeList, expected);
  EXPECT_EQ(decoded->m_sText5, L"fail:execute");
  const auto messages = MessagesOfLastCommand();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), L"Send back result data length " + std::to_wstring(expected.size()));
}

// The agent refuses to hand out class objects when the process's environment
// says so (inherited from this test), so creation fails although the classes
// are registered: each command gets its failure reply and a log line.
class GatewayAgentUnavailable : public GatewayE2E {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SetEnvironmentVariableW(L"TOLV_AGENT_REFUSE_CREATE", L"1"));
    StartProcess();
    SetEnvironmentVariableW(L"TOLV_AGENT_REFUSE_CREATE", nullptr);
  }
};

TEST_F(GatewayAgentUnavailable, EveryCommandGetsItsFailureReply) {
  BrowseRequest browse;
  browse.m_sText1 = L"departments";
  browse.m_nValue = 5;
  browse.m_nReplyCode = 0;
  browse.m_nObjData = 9;
  Send(kBrowseDepartments, BuildBrowseRequest(browse));
  const ConsoleReply* reply = AwaitReply(0);
  if (reply == nullptr) return;
  EXPECT_EQ(reply->m_nCode, kFailureCode);
  const auto decoded = DecodeBrowseReply(reply->m_vPayload);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_FALSE(decoded->m_bHasResult);
  EXPECT_EQ(decoded->m_sText1, L"departments");
  EXPECT_EQ(decoded->m_nValue, 5u);
  EXPECT_EQ(decoded->m_nObjData, 9u);

  Send(kGetIPRanges, BuildIPRangesRequest(RangesRequest(L"")));
  RecipientsRequest recipients;
  Send(kMessageRecipients, BuildRecipientsRequest(recipients));
  for (std::size_t i : {1u, 2u}) {
    const ConsoleReply* bare = AwaitReply(i);
    if (bare == nullptr) return;
    ExpectFailureReply(m_console, *bare);
  }

  std::vector<std::wstring> creationErrors;
  for (const auto& m : LogMessages()) {
    if (m.rfind(L"Error creating query object ", 0) == 0) creationErrors.push_back(m.substr(0, m.find(L" (")));
  }
  EXPECT_EQ(creationErrors, (std::vector<std::wstring>{
                                L"Error creating query object TolvGatewayAgent.FindClientsQuery.1",
                                L"Error creating query object TolvGatewayAgent.GetIPRanges.1",
                                L"Error creating query object TolvGatewayAgent.GetMessageRecipientList.1"}));
}

}  // namespace
}  // namespace gwconsole
