// check-settings and check-agent against the agent's data file: the file the
// agent would read (named here by TOLV_AGENT_DIRECTORY_FILE, which gwconsole
// inherits, so the shared prefix's settings stay untouched) read and parsed
// as the agent does, and each query run through the registered agent, with
// the code every query then fails with and the exit code that says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/exit_codes.h"
#include "platform/unique_owner_win.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tool_run.h"

namespace gwconsole {
namespace {

// A data file of this test's own, named for the tools by the environment,
// removed at the end; `bytes` empty with `create` false: no file at all.
class DataFile {
 public:
  DataFile(const char* tag, const std::string& bytes, bool create = true) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    m_sPath = std::wstring(folder) + L"tolv-check-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::wstring(tag, tag + std::char_traits<char>::length(tag)) + L".txt";
    DeleteFileW(m_sPath.c_str());
    if (create) {
      const UniqueFileHandle file(
          CreateFileW(m_sPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      DWORD written = 0;
      m_bWritten = file &&
                   WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                   written == bytes.size();
    } else {
      m_bWritten = true;
    }
    SetEnvironmentVariableW(L"TOLV_AGENT_DIRECTORY_FILE", m_sPath.c_str());
  }
  ~DataFile() {
    SetEnvironmentVariableW(L"TOLV_AGENT_DIRECTORY_FILE", nullptr);
    DeleteFileW(m_sPath.c_str());
  }
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  bool Written() const { return m_bWritten; }

 private:
  std::wstring m_sPath;
  bool m_bWritten = false;
};

std::vector<std::string> RunTool(const std::wstring& arguments, DWORD& status) {
  ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), arguments);
  if (!tool.Started()) return {"(gwconsole did not start)"};
  return tool.Finish(status);
}

const std::string kGood = "department|Sales\npc|S1|Sales\nrange|10.0.0.1|10.0.0.9|lab|7\nrecipient|ann|ops\n";

struct FileCase {
  const char* name;
  std::string bytes;
  bool create;
  const char* problem;  // "" when the file reads
  const char* hresult;
  const char* line;  // the JSON line field
};

std::vector<FileCase> FileCases() {
  return {
      {"good", kGood, true, "", "", "null"},
      {"good, with a byte-order mark and CR LF", std::string("\xEF\xBB\xBF") + "department|A\r\npc|p|A\r\n", true,
       "", "", "null"},
      {"missing", "", false, "missing", "80070002", "null"},
      {"garbage", std::string("\x7f") + std::string("ELF\x02\x01\x01\0\0\0", 9), true, "malformed", "8007000d", "1"},
      {"a bad line 3", "# x\ndepartment|A\npc|p\n", true, "malformed", "8007000d", "3"},
      {"20 MB", std::string(20u * 1000u * 1000u, '#'), true, "too large", "800700df", "null"},
  };
}

TEST(GwConsoleChecks, CheckSettingsReadsTheAgentsDataFileAndSaysWhatIsWrongOnWhichLine) {
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.name);
    const DataFile file(c.name, c.bytes, c.create);
    ASSERT_TRUE(file.Written());
    DWORD status = 0xDEADBEEF;
    const std::vector<std::string> lines = RunTool(L"--json check-settings", status);
    SCOPED_TRACE(Joined(lines));
    const bool works = *c.problem == '\0';
    EXPECT_EQ(status, works ? 0u : static_cast<DWORD>(kExitAgentQueriesFail));
    const std::vector<std::string> data = LinesWith(lines, "{\"dataFile\":");
    ASSERT_EQ(data.size(), 1u);
    EXPECT_TRUE(Has(data[0], "\"from\":\"named by TOLV_AGENT_DIRECTORY_FILE in this environment\""));
    EXPECT_TRUE(Has(data[0], std::string("\"queriesWork\":") + (works ? "true" : "false")));
    EXPECT_TRUE(
        Has(data[0], works ? std::string("\"problem\":null") : "\"problem\":\"" + std::string(c.problem) + "\""));
    EXPECT_TRUE(Has(data[0], std::string("\"line\":") + c.line + ","));
    EXPECT_TRUE(
        Has(data[0], works ? std::string("\"hresult\":null") : "\"hresult\":\"" + std::string(c.hresult) + "\""));
  }
  // The readable form names the line and the code.
  const DataFile bad("readable", "department|A\npc|p\n");
  DWORD status = 0xDEADBEEF;
  const std::vector<std::string> lines = RunTool(L"check-settings", status);
  EXPECT_EQ(status, static_cast<DWORD>(kExitAgentQueriesFail));
  EXPECT_EQ(LinesWith(lines,
                      "  line 2: pc needs 2 fields, got 1 (the first bad line fails the whole file), so every "
                      "query of the agent fails with 8007000d (the data file does not parse)")
                .size(),
            1u)
      << Joined(lines);
}

TEST(GwConsoleChecks, CheckAgentRunsEachQueryThroughTheAgentAndReportsItsResult) {
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.name);
    const DataFile file(c.name, c.bytes, c.create);
    ASSERT_TRUE(file.Written());
    DWORD status = 0xDEADBEEF;
    const std::vector<std::string> lines = RunTool(L"--json check-agent", status);
    SCOPED_TRACE(Joined(lines));
    const bool works = *c.problem == '\0';
    EXPECT_EQ(status, works ? 0u : static_cast<DWORD>(kExitAgentQueriesFail));
    const std::vector<std::string> runs = LinesWith(lines, "{\"run\":\"TolvGatewayAgent.");
    ASSERT_EQ(runs.size(), 3u);
    for (const std::string& run : runs) {
      EXPECT_TRUE(Has(run, "\"created\":true,\"createResult\":\"00000000\""));
      EXPECT_TRUE(Has(run, "\"callResult\":\"" + (works ? std::string("00000000") : std::string(c.hresult)) + "\""));
      EXPECT_TRUE(Has(run, std::string("\"ok\":") + (works ? "true" : "false")));
    }
  }
  // Readable: each query with its call and the meaning of what it returned.
  const DataFile missing("readable", "", false);
  DWORD status = 0xDEADBEEF;
  const std::vector<std::string> lines = RunTool(L"check-agent", status);
  EXPECT_EQ(status, static_cast<DWORD>(kExitAgentQueriesFail));
  EXPECT_EQ(LinesWith(lines,
                      "  TolvGatewayAgent.FindClientsQuery.1: created; Execute with text 1 \"departments\" "
                      "failed: 80070002 (the data file is missing)")
                .size(),
            1u)
      << Joined(lines);
}

// Judging the other build, this gwconsole cannot load that build's agent:
// it says so and runs nothing.
TEST(GwConsoleChecks, CheckAgentOfTheOtherBuildRunsNoQuery) {
#if defined(_WIN64)
  const wchar_t* other = L"--json check-agent --build x86";
#else
  const wchar_t* other = L"--json check-agent --build x64";
#endif
  DWORD status = 0xDEADBEEF;
  const std::vector<std::string> lines = RunTool(other, status);
  EXPECT_EQ(LinesWith(lines, "{\"run\":\"").size(), 0u) << Joined(lines);
  EXPECT_EQ(LinesWith(lines, "{\"run\":null,\"reason\":\"this gwconsole is ").size(), 1u) << Joined(lines);
}

}  // namespace
}  // namespace gwconsole
