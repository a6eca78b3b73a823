// Both builds of the agent registered side by side, in a Wine prefix of
// this test's own (the shared prefix keeps both registered for every other
// test): registering or unregistering one bitness leaves the other's process
// working, and the process whose bitness has no agent answers every gateway
// command with its failure reply, logging 80040154 as with no agent at all.
// With neither registered, the ProgIDs are gone too: 800401f3.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/agent_check.h"
#include "console/process_start_win.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e_bitness/bitness_support.h"

namespace gwconsole::bitness {
namespace {

// regsvr32 /s [/u] of one DLL; its exit code (0: done).
DWORD Regsvr32(const std::wstring& dll, bool unregister) {
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return GetLastError();
  const std::wstring exe = std::wstring(system) + L"\\regsvr32.exe";
  const std::wstring line = L"\"" + exe + L"\" /s " + (unregister ? L"/u " : L"") + L"\"" + dll + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!StartProcess(exe, line, false, startup, info)) return GetLastError();
  const UniqueHandle process(info.hProcess), thread(info.hThread);
  if (WaitForSingleObject(process.Get(), e2e::kTimeoutMs) != WAIT_OBJECT_0) return WAIT_TIMEOUT;
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);
  return code;
}

void Register(const BuildPrograms& build) {
  ASSERT_EQ(Regsvr32(build.m_sAgent, false), 0u) << "regsvr32 of the " << build.m_sName << " agent";
}
void Unregister(const BuildPrograms& build) {
  ASSERT_EQ(Regsvr32(build.m_sAgent, true), 0u) << "regsvr32 /u of the " << build.m_sName << " agent";
}

// The check-agent summary line and exit code of this tree's gwconsole.exe.
struct CheckResult {
  std::string m_sSummary;
  std::vector<std::string> m_vLines;
  DWORD m_nExit;
};
CheckResult CheckAgent() {
  ToolRun tool(OwnBuild().m_sConsole, L"--json check-agent");
  CheckResult result{{}, {}, 0xDEADBEEF};
  if (!tool.Started()) return result;
  result.m_vLines = tool.Finish(result.m_nExit);
  for (const std::string& line : result.m_vLines) {
    if (line.rfind("{\"summary\":", 0) == 0) result.m_sSummary = line;
  }
  return result;
}

void ExpectWorks(const BuildPrograms& build) {
  SCOPED_TRACE(std::string("the ") + build.m_sName + " process");
  ServedProcess process(build.m_sProcess, "sbs-ok");
  ASSERT_TRUE(process.Started()) << process.WhyNotStarted();
  const auto replies = SendAll(process, EveryCommand(), std::size(kAnsweredCommands));
  ExpectEveryCommandAnswered(process.Console(), replies);
}

void ExpectNoAgent(const BuildPrograms& build, const wchar_t* hresult) {
  SCOPED_TRACE(std::string("the ") + build.m_sName + " process");
  ServedProcess process(build.m_sProcess, "sbs-none");
  ASSERT_TRUE(process.Started()) << process.WhyNotStarted();
  const auto replies = SendAll(process, EveryCommand(), std::size(kAnsweredCommands) + 1);
  ExpectEveryGatewayCommandFailed(process, replies, hresult);
}

// check-agent judges the build of the gwconsole.exe that runs it.
std::string Summary(bool x64, bool x86) {
  return std::string("{\"summary\":{\"x64\":") + (x64 ? "true" : "false") + ",\"x86\":" + (x86 ? "true" : "false") +
         ",\"judged\":\"" + OwnBuild().m_sName + "\"}}";
}

// Only `registered`'s agent is registered: check-agent says so (and exits 0
// only when that is its own build's), its process answers, and the other
// one's process fails as with no agent at all.
void ExpectOnlyOneAgent(const BuildPrograms& registered, const BuildPrograms& missing) {
  const bool x64 = std::string(registered.m_sName) == "x64";
  const CheckResult check = CheckAgent();
  EXPECT_EQ(check.m_sSummary, Summary(x64, !x64)) << Joined(check.m_vLines);
  EXPECT_EQ(check.m_nExit, &registered == &OwnBuild() ? 0u : static_cast<DWORD>(kAgentUnusableExit));
  ExpectWorks(registered);
  ExpectNoAgent(missing, L"80040154");
}

class AgentSideBySide : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(RequireOtherBuild()); }
  // The prefix is this test's own; nothing is left registered in it.
  void TearDown() override {
    Regsvr32(OwnBuild().m_sAgent, true);
    Regsvr32(OtherBuild().m_sAgent, true);
  }
};

TEST_F(AgentSideBySide, UnregisteringOneBitnessLeavesTheOtherWorking) {
  const BuildPrograms& own = OwnBuild();
  const BuildPrograms& other = OtherBuild();
  ASSERT_NO_FATAL_FAILURE(Register(own));
  ASSERT_NO_FATAL_FAILURE(Register(other));
  EXPECT_EQ(CheckAgent().m_sSummary, Summary(true, true));
  ExpectWorks(own);
  ExpectWorks(other);
  {
    SCOPED_TRACE(std::string("the ") + other.m_sName + " agent unregistered");
    ASSERT_NO_FATAL_FAILURE(Unregister(other));
    ExpectOnlyOneAgent(own, other);
  }
  {
    SCOPED_TRACE(std::string("the ") + other.m_sName + " agent registered again, the " + own.m_sName +
                 " one unregistered");
    ASSERT_NO_FATAL_FAILURE(Register(other));
    ASSERT_NO_FATAL_FAILURE(Unregister(own));
    ExpectOnlyOneAgent(other, own);
  }
  {
    SCOPED_TRACE("both unregistered");
    ASSERT_NO_FATAL_FAILURE(Unregister(other));
    const CheckResult check = CheckAgent();
    EXPECT_EQ(check.m_sSummary, Summary(false, false)) << Joined(check.m_vLines);
    EXPECT_EQ(check.m_nExit, 4u);
    ExpectNoAgent(own, L"800401f3");
    ExpectNoAgent(other, L"800401f3");
  }
}

}  // namespace
}  // namespace gwconsole::bitness
