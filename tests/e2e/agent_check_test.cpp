// check-agent without the agent: which build can use a registration and why
// not, the exit code over all three ProgIDs, the report's forms, and the
// gathering from both real registry views (classes made up for the test, so
// the agent that other tests use is not touched).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/agent_check.h"
#include "platform/unique_owner_win.h"
#include "platform/win32.h"

namespace gwconsole {
namespace {

// A view that passes every check for a build of this machine type, so a case can spoil one field
// and know what caused the refusal. The file flag and the machine are filled in by hand; no DLL
// has to exist at that path.
ViewRegistration Good(std::uint16_t machine) {
  ViewRegistration view;
  view.m_sPath = L"C:\\agent\\TolvGatewayAgent.dll";
  view.m_sThreadingModel = L"Both";
  view.m_bFileExists = true;
  view.m_oMachine = machine;
  return view;
}

// Both views hang under one ProgID and one CLSID. The views come in by value, so the moves consume
// the copies and a shared value such as none can be passed again and again.
ProgIdRegistration Registered(ViewRegistration view64, ViewRegistration view32) {
  ProgIdRegistration r;
  r.m_sProgId = L"TolvGatewayAgent.FindClientsQuery.1";
  r.m_oClsid = L"{ED5B94A8-994B-48A1-8036-EB3C59ACB8AB}";
  r.m_view64 = std::move(view64);
  r.m_view32 = std::move(view32);
  return r;
}

// Edits its own copy and returns it, which lets a case change one field inside the table's
// initialiser. The parameter is a plain function pointer, so the lambdas passed here cannot
// capture anything.
ViewRegistration With(ViewRegistration view, void (*change)(ViewRegistration&)) {
  change(view);
  return view;
}

// Each registration is judged twice, once per build, because a defect in one view must not change
// the verdict on the other. With Apartment in the 64-bit view and a good 32-bit view, x64 is
// refused and x86 stays usable.
TEST(AgentCheck, EachBuildNeedsItsOwnViewAFileOfItsBitnessAndAFreeThreadedClass) {
  // Has no path, which stands for a class without a server in that view and gives the reason
  // ending in 80040154.
  const ViewRegistration none;
  struct Case {
    const char* name;
    ProgIdRegistration registration;
    const char* x64;  // "" usable, else a part of the reason
    const char* x86;
  } cases[] = {
      {"both registered", Registered(Good(kMachineX64), Good(kMachineX86)), "", ""},
      {"only the x64 agent", Registered(Good(kMachineX64), none), "", "32-bit registry view (80040154)"},
      {"only the x86 agent", Registered(none, Good(kMachineX86)), "64-bit registry view (80040154)", ""},
      {"ProgID missing",
       [] {
         // The CLSID stays unset, so neither view matters and both builds get 800401f3. That keeps
         // an unknown ProgID apart from a known class that lacks a server in one view (80040154).
         ProgIdRegistration r;
         r.m_sProgId = L"X.1";
         return r;
       }(),
       "not registered (800401f3)", "not registered (800401f3)"},
      {"file gone", Registered(With(Good(kMachineX64), [](ViewRegistration& v) { v.m_bFileExists = false; }), none),
       "not there", "80040154"},
      {"x86 DLL registered in the 64-bit view", Registered(Good(kMachineX86), Good(kMachineX86)),
       "not an x64 DLL but x86", ""},
      {"x64 DLL registered in the 32-bit view", Registered(Good(kMachineX64), Good(kMachineX64)), "",
       "not an x86 DLL but x64"},
      {"not a PE file", Registered(With(Good(kMachineX64), [](ViewRegistration& v) { v.m_oMachine.reset(); }), none),
       "not an x64 DLL", "80040154"},
      {"Apartment",
       Registered(With(Good(kMachineX64), [](ViewRegistration& v) { v.m_sThreadingModel = L"Apartment"; }),
                  Good(kMachineX86)),
       "ThreadingModel Apartment", ""},
      {"no ThreadingModel",
       Registered(With(Good(kMachineX64), [](ViewRegistration& v) { v.m_sThreadingModel.clear(); }), none),
       "ThreadingModel (none)", "80040154"},
      {"Free, and case does not matter",
       Registered(With(Good(kMachineX64), [](ViewRegistration& v) { v.m_sThreadingModel = L"free"; }),
                  With(Good(kMachineX86), [](ViewRegistration& v) { v.m_sThreadingModel = L"BOTH"; })),
       "", ""},
      {"a model that only starts like Both",
       Registered(With(Good(kMachineX64), [](ViewRegistration& v) { v.m_sThreadingModel = L"Bothx"; }), none),
       "ThreadingModel Bothx", "80040154"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const struct {
      Build build;
      const char* expected;
    } builds[] = {{Build::kX64, c.x64}, {Build::kX86, c.x86}};
    for (const auto& b : builds) {
      const Usability u = UsableBy(c.registration, b.build);
      // An empty expectation demands a usable verdict and also an empty reason, so a usable build
      // may not carry a leftover explanation.
      if (*b.expected == '\0') {
        EXPECT_TRUE(u.m_bUsable) << u.m_sReason;
        EXPECT_EQ(u.m_sReason, "");
      } else {
        EXPECT_FALSE(u.m_bUsable);
        // Only a part of the reason has to match. The case that is no PE file therefore asks for
        // "not an x64 DLL" and leaves open what follows, while the wrong-bitness cases also fix
        // the machine named after "but".
        EXPECT_NE(u.m_sReason.find(b.expected), std::string::npos) << u.m_sReason;
      }
    }
  }
}

// The build judged must create all three itself: the other build's agent is
// of no use to its process.
TEST(AgentCheck, ExitCodeAsksWhetherTheJudgedBuildCanCreateAllThree) {
  // Three building blocks, one per pattern of support, are combined below into lists of three. In
  // "each build lacks one", x64 fails on the second entry and x86 on the first, so both exit codes
  // are kAgentUnusableExit although every ProgID works for some build.
  const ViewRegistration none;
  const auto x64Only = Registered(Good(kMachineX64), none);
  const auto x86Only = Registered(none, Good(kMachineX86));
  const auto both = Registered(Good(kMachineX64), Good(kMachineX86));
  const struct {
    const char* name;
    std::vector<ProgIdRegistration> registrations;
    int x64;
    int x86;
  } cases[] = {
      {"all three for both", {both, both, both}, 0, 0},
      {"all three for x86 only", {x86Only, x86Only, x86Only}, kAgentUnusableExit, 0},
      {"all three for x64, one also for x86", {x64Only, both, x64Only}, 0, kAgentUnusableExit},
      {"each build lacks one", {x64Only, x86Only, both}, kAgentUnusableExit, kAgentUnusableExit},
      {"one missing for both", {both, ProgIdRegistration{}, both}, kAgentUnusableExit, kAgentUnusableExit},
      {"nothing to check", {}, kAgentUnusableExit, kAgentUnusableExit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One unusable entry is enough to fail a build. The empty list must fail too, though a plain
    // "all entries are usable" test would hold for it and give 0.
    EXPECT_EQ(AgentCheckExitCode(c.registrations, Build::kX64), c.x64);
    EXPECT_EQ(AgentCheckExitCode(c.registrations, Build::kX86), c.x86);
  }
}

TEST(AgentCheck, ReportNamesTheViewsAndEscapesPathsInJson) {
  const std::vector<ProgIdRegistration> registrations = {Registered(Good(kMachineX64), ViewRegistration{})};
  const std::vector<std::string> json = DescribeAgentCheck(registrations, true, Build::kX86);
  // One object per ProgID and then the summary: one registration makes two lines. This has to be
  // an ASSERT because both elements are indexed next.
  ASSERT_EQ(json.size(), 2u);
  // An absent path or machine is null, but an absent threading model is an empty string. The
  // reasons object has an entry only for the build that is refused. Each backslash of the path is
  // doubled in the output, hence four in the literal.
  EXPECT_EQ(json[0],
            "{\"progId\":\"TolvGatewayAgent.FindClientsQuery.1\",\"clsid\":\"{ED5B94A8-994B-48A1-8036-EB3C59ACB8AB}\","
            "\"view64\":{\"path\":\"C:\\\\agent\\\\TolvGatewayAgent.dll\",\"fileExists\":true,\"machine\":\"x64\","
            "\"threadingModel\":\"Both\"},"
            "\"view32\":{\"path\":null,\"fileExists\":false,\"machine\":null,\"threadingModel\":\"\"},"
            "\"usableBy\":{\"x64\":true,\"x86\":false},"
            "\"reasons\":{\"x86\":\"no InprocServer32 in the 32-bit registry view (80040154)\"}}");
  // The judged build is only named here; the verdicts for both builds are reported whichever one
  // is judged.
  EXPECT_EQ(json[1], "{\"summary\":{\"x64\":true,\"x86\":false,\"judged\":\"x86\"}}");

  const std::vector<std::string> text = DescribeAgentCheck(registrations, false, Build::kX86);
  // The text form spreads a ProgID over six lines and closes with one line per build, the judged
  // one marked. Comparing whole vectors also fixes the order and the indentation.
  const std::vector<std::string> expected = {
      "TolvGatewayAgent.FindClientsQuery.1",
      "  CLSID {ED5B94A8-994B-48A1-8036-EB3C59ACB8AB}",
      "  64-bit view: C:\\agent\\TolvGatewayAgent.dll (file exists, x64 DLL, ThreadingModel Both)",
      "  32-bit view: not registered",
      "  x64 process: usable",
      "  x86 process: not usable: no InprocServer32 in the 32-bit registry view (80040154)",
      "x64 process: can create every query object",
      "x86 process: cannot create every query object (the build judged)",
  };
  EXPECT_EQ(text, expected);
}

TEST(AgentCheck, TheThreeProgIdsAreThoseTheProcessCreates) {
  // Vector equality checks the order as well as the names.
  EXPECT_EQ(AgentProgIds(), (std::vector<std::wstring>{L"TolvGatewayAgent.FindClientsQuery.1",
                                                       L"TolvGatewayAgent.GetIPRanges.1",
                                                       L"TolvGatewayAgent.GetMessageRecipientList.1"}));
}

// Made-up classes in the real registry, each view with its own entry: the
// gathering must read the 64-bit view for view64 and the 32-bit one for
// view32 whatever this test's own bitness, expand REG_EXPAND_SZ, and look
// into the files.
class AgentCheckRegistry : public ::testing::Test {
 protected:
  // The process id goes into every name, so test processes running at once do not collide.
  void SetUp() override {
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    m_sProgId = L"TolvAgentCheckTest." + pid + L".1";
    // The last group of a CLSID needs 12 digits, so the id is padded: 4321 becomes 000000004321. A
    // DWORD has at most 10 decimal digits, so the subtraction cannot wrap, and decimal digits are
    // valid hex digits.
    m_sClsid = L"{0A0B0C0D-1111-2222-3333-" + std::wstring(12 - pid.size(), L'0') + pid + L"}";
    wchar_t own[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
    m_sOwnExe = own;
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    m_sTextFile = std::wstring(temp) + L"tolv-agent-check-" + pid + L".txt";
    // Opened with no sharing, so the file must be closed before the gathering looks into it; the
    // handle's scope ends with SetUp.
    const UniqueFileHandle file(CreateFileW(m_sTextFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    // Begins with the signature of an executable but is far shorter than a DOS header, so a check
    // of the first two bytes alone would be fooled. The 14 bytes leave out the terminator.
    ASSERT_TRUE(WriteFile(file.Get(), "MZ but no more", 14, &written, nullptr));
  }
  // Runs even after a failed assertion, when some keys may never have been written, so the results
  // of the deletions are ignored.
  void TearDown() override {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, m_sProgId.c_str());
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      UniqueHkey clsidRoot;
      // RegDeleteTreeW takes no view flag. The view is chosen by opening the CLSID root with it
      // and deleting relative to that handle.
      if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_ALL_ACCESS | view, clsidRoot.Put()) == ERROR_SUCCESS) {
        RegDeleteTreeW(clsidRoot.Get(), m_sClsid.c_str());
      }
    }
    DeleteFileW(m_sTextFile.c_str());
  }

  // A null name sets the key's default value. A failed ASSERT only returns from this helper, so
  // the tests wrap their calls in ASSERT_NO_FATAL_FAILURE to stop as well.
  void Set(const std::wstring& subKey, const wchar_t* name, DWORD type, const std::wstring& value, REGSAM view) {
    UniqueHkey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                              key.Put(), nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and counts the terminator: a 10-character value is stored as 22 bytes.
    ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  void SetServer(REGSAM view, DWORD type, const std::wstring& path, const wchar_t* model) {
    const std::wstring key = L"CLSID\\" + m_sClsid + L"\\InprocServer32";
    Set(key, nullptr, type, path, view);
    // A null model leaves the value out altogether, which is not the same as writing an empty one.
    if (model != nullptr) Set(key, L"ThreadingModel", REG_SZ, model, view);
  }

  std::wstring m_sProgId, m_sClsid, m_sOwnExe, m_sTextFile;
};

TEST_F(AgentCheckRegistry, ReadsEachViewAndTheFileItNames) {
  ASSERT_NO_FATAL_FAILURE(Set(m_sProgId + L"\\CLSID", nullptr, REG_SZ, m_sClsid, KEY_WOW64_64KEY));
  // 64-bit view: this test program itself, named through an environment variable.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TOLV_AGENT_CHECK_DIR", m_sOwnExe.substr(0, m_sOwnExe.rfind(L'\\')).c_str()));
  // Splits at the last backslash, which stays with the file name: C:\t\a.exe becomes the variable
  // C:\t and the text %TOLV_AGENT_CHECK_DIR%\a.exe.
  const std::wstring expandable = L"%TOLV_AGENT_CHECK_DIR%" + m_sOwnExe.substr(m_sOwnExe.rfind(L'\\'));
  ASSERT_NO_FATAL_FAILURE(SetServer(KEY_WOW64_64KEY, REG_EXPAND_SZ, expandable, L"Both"));
  // 32-bit view: a file that is no PE image, and no ThreadingModel.
  ASSERT_NO_FATAL_FAILURE(SetServer(KEY_WOW64_32KEY, REG_SZ, m_sTextFile, nullptr));

  const auto gathered = GatherAgentRegistrations({m_sProgId});
  // The variable may go only after the gathering, which expands the path in this process's
  // environment.
  SetEnvironmentVariableW(L"TOLV_AGENT_CHECK_DIR", nullptr);
  ASSERT_EQ(gathered.size(), 1u);
  const ProgIdRegistration& r = gathered[0];
  EXPECT_EQ(r.m_sProgId, m_sProgId);
  EXPECT_EQ(r.m_oClsid, std::optional<std::wstring>(m_sClsid));

  EXPECT_EQ(r.m_view64.m_sPath, std::optional<std::wstring>(m_sOwnExe));
  EXPECT_TRUE(r.m_view64.m_bFileExists);
  // The running program is its own sample, so the expected machine follows from this build's
  // pointer size.
  EXPECT_EQ(r.m_view64.m_oMachine, std::optional<std::uint16_t>(sizeof(void*) == 8 ? kMachineX64 : kMachineX86));
  EXPECT_EQ(r.m_view64.m_sThreadingModel, L"Both");

  EXPECT_EQ(r.m_view32.m_sPath, std::optional<std::wstring>(m_sTextFile));
  EXPECT_TRUE(r.m_view32.m_bFileExists);
  // The file is found but yields no machine, so existence and image type are reported separately.
  EXPECT_FALSE(r.m_view32.m_oMachine.has_value());
  EXPECT_EQ(r.m_view32.m_sThreadingModel, L"");
}

TEST_F(AgentCheckRegistry, AClassInOneViewOnlyAndAFileThatIsGone) {
  ASSERT_NO_FATAL_FAILURE(Set(m_sProgId + L"\\CLSID", nullptr, REG_SZ, m_sClsid, KEY_WOW64_64KEY));
  ASSERT_NO_FATAL_FAILURE(SetServer(KEY_WOW64_32KEY, REG_SZ, m_sTextFile + L".gone", L"Apartment"));
  // The second name was never written. It must still get an entry, in the order asked, rather than
  // be dropped.
  const auto gathered = GatherAgentRegistrations({m_sProgId, m_sProgId + L"x"});
  ASSERT_EQ(gathered.size(), 2u);
  EXPECT_FALSE(gathered[0].m_view64.m_sPath.has_value());
  // Path and model are reported as registered even though the file is missing; only the file flag
  // shows it.
  EXPECT_EQ(gathered[0].m_view32.m_sPath, std::optional<std::wstring>(m_sTextFile + L".gone"));
  EXPECT_FALSE(gathered[0].m_view32.m_bFileExists);
  EXPECT_EQ(gathered[0].m_view32.m_sThreadingModel, L"Apartment");
  // A ProgID that is not registered at all.
  EXPECT_FALSE(gathered[1].m_oClsid.has_value());
  EXPECT_FALSE(gathered[1].m_view64.m_sPath.has_value());
  EXPECT_FALSE(gathered[1].m_view32.m_sPath.has_value());
}

}  // namespace
}  // namespace gwconsole
