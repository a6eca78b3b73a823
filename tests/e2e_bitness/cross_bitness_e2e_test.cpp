// A console of one bitness with the process of the other, under Wine: this
// test binary's console (the library gwconsole.exe is made of) drives the
// other tree's TolvGWComms.exe with every command, and the other tree's
// gwconsole.exe drives this tree's process. Both agents are registered side
// by side in the shared prefix, each process using its own bitness's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/exit_codes.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e_bitness/bitness_support.h"

namespace gwconsole::bitness {
namespace {

// The log from the first command on: start-up lines name the server, the
// window and the mutex, which differ between any two runs.
std::vector<std::wstring> CommandLog(ServedProcess& process) {
  std::vector<std::wstring> messages = process.LogMessages();
  std::size_t first = 0;
  while (first < messages.size() && messages[first].rfind(L"Received command", 0) != 0) ++first;
  return std::vector<std::wstring>(messages.begin() + static_cast<std::ptrdiff_t>(first), messages.end());
}

TEST(CrossBitness, OtherBitnessProcessAnswersEveryCommandOfThisConsole) {
  ASSERT_NO_FATAL_FAILURE(RequireOtherBuild());
  ServedProcess process(OtherBuild().m_sProcess, "cross");
  ASSERT_TRUE(process.Started()) << "the " << OtherBuild().m_sName << " process did not come up: "
                                 << process.WhyNotStarted();
  const auto replies = SendAll(process, EveryCommand(), std::size(kAnsweredCommands));
  ExpectEveryCommandAnswered(process.Console(), replies);
}

// Byte for byte, and line for line in the log: the build of the process is
// not visible to the console.
TEST(CrossBitness, BothBuildsGiveTheSameRepliesAndLogLines) {
  ASSERT_NO_FATAL_FAILURE(RequireOtherBuild());
  ServedProcess own(OwnBuild().m_sProcess, "same-own");
  ServedProcess other(OtherBuild().m_sProcess, "same-other");
  ASSERT_TRUE(own.Started()) << own.WhyNotStarted();
  ASSERT_TRUE(other.Started()) << other.WhyNotStarted();
  const auto ownReplies = SendAll(own, EveryCommand(), std::size(kAnsweredCommands));
  const auto otherReplies = SendAll(other, EveryCommand(), std::size(kAnsweredCommands));
  ASSERT_EQ(ownReplies.size(), otherReplies.size());
  for (std::size_t i = 0; i < ownReplies.size(); ++i) {
    SCOPED_TRACE("reply " + std::to_string(i + 1));
    EXPECT_EQ(ownReplies[i].m_nCode, otherReplies[i].m_nCode);
    EXPECT_EQ(ownReplies[i].m_nSize, otherReplies[i].m_nSize);
    EXPECT_EQ(ownReplies[i].m_bNullData, otherReplies[i].m_bNullData);
    EXPECT_EQ(ownReplies[i].m_vPayload, otherReplies[i].m_vPayload);
    EXPECT_EQ(ownReplies[i].m_oAnswers, otherReplies[i].m_oAnswers);
  }
  // Intake lines come as each command is sent, handler lines as each is
  // taken from the queue: how the two interleave depends on timing, so each
  // kind is compared in its own order. Each process logs its own console's
  // window handle, which is taken out.
  struct Split {
    std::vector<std::wstring> intake, handling;
  };
  const auto split = [](ServedProcess& process) {
    const std::wstring handle = L"Console HWND " + e2e::Hex(process.Console().OwnWindow());
    Split result;
    for (const auto& line : CommandLog(process)) {
      if (line == handle) {
        result.intake.push_back(L"Console HWND <console>");
      } else if (line.rfind(L"Received command ", 0) == 0) {
        result.intake.push_back(line);
      } else {
        result.handling.push_back(line);
      }
    }
    return result;
  };
  const Split ownLog = split(own);
  const Split otherLog = split(other);
  EXPECT_EQ(ownLog.intake.size(), 2 * (EveryCommand().size() - 1)) << "two lines for every command but the empty one";
  EXPECT_FALSE(ownLog.handling.empty());
  EXPECT_EQ(ownLog.intake, otherLog.intake);
  EXPECT_EQ(ownLog.handling, otherLog.handling);
}

// The other tree's gwconsole.exe, the tool as an operator runs it, drives
// this tree's process.
TEST(CrossBitness, OtherBitnessToolDrivesThisProcess) {
  ASSERT_NO_FATAL_FAILURE(RequireOtherBuild());
  const std::wstring data = WindowsPathFromBuildPath(TOLV_SAMPLE_DIRECTORY);
  ASSERT_TRUE(SetEnvironmentVariableW(L"TOLV_AGENT_DIRECTORY_FILE", data.c_str()));
  ToolRun tool(OtherBuild().m_sConsole,
               L"--json --exe \"" + OwnBuild().m_sProcess + L"\" " + e2e::UniqueServerName("crosstool"));
  ASSERT_TRUE(tool.Started());
  tool.Write(
      "browse-departments text1=departments partial=sal code=40\n"
      "browse-pcs text1=pcs text2=Sales flags=0x800 code=41\n"
      "ip-ranges text1=ranges code=52 text4=fail:execute\n"
      "recipients text5=Sales\n"
      "raw 3 010203\n"
      "empty 4\n"
      "raw 7 00\n"
      "wait-replies 5 20000\n"
      "release\n"
      "wait-exit 20000\n");
  DWORD status = 0xDEADBEEF;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, static_cast<DWORD>(kExitFailureReply));  // three of them, below
  const std::vector<std::string> replies = LinesWith(lines, "{\"reply\":");
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_TRUE(Has(replies[0], "\"code\":40,"));
  EXPECT_TRUE(Has(replies[0], "\"result\":\"Sales\\nWholesale\\n\""));
  EXPECT_TRUE(Has(replies[1], "\"code\":41,"));
  EXPECT_TRUE(Has(replies[1], "\"result\":\"SALES-01\\nSALES-02\\n\""));
  const char* bare[] = {"\"answers\":2,", "\"answers\":3,", "\"answers\":7,"};
  for (std::size_t i = 2; i < replies.size(); ++i) {
    EXPECT_TRUE(Has(replies[i], bare[i - 2])) << replies[i];
    EXPECT_TRUE(Has(replies[i], "\"code\":6,\"from\"")) << replies[i];
    EXPECT_TRUE(Has(replies[i], "\"cbData\":0,\"lpDataNull\":true")) << replies[i];
  }
  EXPECT_EQ(LinesWith(lines, "{\"exitCode\":").size(), 1u) << "the process did not end on the release";
}

// Both trees' agents registered: check-agent of either bitness finds each in
// its own view, and both tools report the same.
TEST(CrossBitness, CheckAgentOfEitherBitnessFindsBothAgents) {
  ASSERT_NO_FATAL_FAILURE(RequireOtherBuild());
  const BuildPrograms& x64 = std::string(OwnBuild().m_sName) == "x64" ? OwnBuild() : OtherBuild();
  const BuildPrograms& x86 = std::string(OwnBuild().m_sName) == "x86" ? OwnBuild() : OtherBuild();
  std::vector<std::vector<std::string>> reports;
  for (const BuildPrograms* build : {&OwnBuild(), &OtherBuild()}) {
    SCOPED_TRACE(std::string("gwconsole.exe ") + build->m_sName);
    ToolRun tool(build->m_sConsole, L"--json check-agent");
    ASSERT_TRUE(tool.Started());
    DWORD status = 0xDEADBEEF;
    const std::vector<std::string> lines = tool.Finish(status);
    SCOPED_TRACE(Joined(lines));
    EXPECT_EQ(status, 0u);
    // The three ProgIDs, the summary, then each query run by this tool's own build.
    ASSERT_EQ(lines.size(), 7u);
    const auto escaped = [](const std::wstring& path) {
      std::string out;
      for (wchar_t c : path) out += c == L'\\' ? std::string("\\\\") : std::string(1, static_cast<char>(c));
      return out;
    };
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(Has(lines[i], "\"view64\":{\"path\":\"" + escaped(x64.m_sAgent) +
                                    "\",\"fileExists\":true,\"machine\":\"x64\",\"threadingModel\":\"Both\"}"));
      EXPECT_TRUE(Has(lines[i], "\"view32\":{\"path\":\"" + escaped(x86.m_sAgent) +
                                    "\",\"fileExists\":true,\"machine\":\"x86\",\"threadingModel\":\"Both\"}"));
      EXPECT_TRUE(Has(lines[i], "\"usableBy\":{\"x64\":true,\"x86\":true}"));
    }
    EXPECT_EQ(lines[3], std::string("{\"summary\":{\"x64\":true,\"x86\":true,\"judged\":\"") + build->m_sName + "\"}}");
    for (std::size_t i = 4; i < 7; ++i) EXPECT_TRUE(Has(lines[i], "\"created\":true,")) << lines[i];
    for (std::size_t i = 4; i < 7; ++i) EXPECT_TRUE(Has(lines[i], "\"ok\":true,")) << lines[i];
    reports.emplace_back(lines.begin(), lines.begin() + 3);  // the summary names the build judged
  }
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], reports[1]);
}

}  // namespace
}  // namespace gwconsole::bitness
