// gwconsole.exe itself, as scripts and the demo use it: a script on its
// standard input, JSON lines on its standard output, the real process behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"

namespace gwconsole {
namespace {

using e2e::kFailStopExit;
using e2e::kTimeoutMs;
using e2e::UniqueServerName;

// gwconsole running with pipes for its standard streams.
class ToolRun {
 public:
  explicit ToolRun(const std::wstring& server) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0)) return;
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    m_hIn.Reset(inWrite);
    m_hOut.Reset(outRead);
    const UniqueHandle childIn(inRead), childOut(outWrite);
    m_hProcess = e2e::StartGwConsole(server, childIn.Get(), childOut.Get(), childOut.Get());
  }
  ~ToolRun() {
    if (m_hProcess && WaitForSingleObject(m_hProcess.Get(), 0) != WAIT_OBJECT_0) {
      TerminateProcess(m_hProcess.Get(), 1);
    }
  }

  bool Started() const { return static_cast<bool>(m_hProcess); }

  void Write(const std::string& script) {
    DWORD written = 0;
    WriteFile(m_hIn.Get(), script.data(), static_cast<DWORD>(script.size()), &written, nullptr);
  }

  // Closes its input, reads its output until it has ended, and returns its
  // lines. (Not until end of file: a process that the tool's process starts,
  // such as Wine's desktop, may inherit the pipe and keep it open.)
  std::vector<std::string> Finish(DWORD& exitCode) {
    m_hIn.Reset();
    std::string text;
    const ULONGLONG deadline = GetTickCount64() + 4 * kTimeoutMs;
    for (bool ended = false;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(m_hOut.Get(), nullptr, 0, nullptr, &available, nullptr)) break;
      if (available > 0) {
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!ReadFile(m_hOut.Get(), chunk.data(), available, &got, nullptr)) break;
        text.append(chunk, 0, got);
        continue;
      }
      if (ended || GetTickCount64() >= deadline) break;
      // One more look at the pipe after the end, for its last lines.
      ended = WaitForSingleObject(m_hProcess.Get(), 20) == WAIT_OBJECT_0;
    }
    exitCode = 0xDEADBEEF;
    if (WaitForSingleObject(m_hProcess.Get(), 0) == WAIT_OBJECT_0) GetExitCodeProcess(m_hProcess.Get(), &exitCode);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string each = text.substr(start, end - start);
      if (!each.empty() && each.back() == '\r') each.pop_back();
      lines.push_back(each);
      start = end + 1;
    }
    return lines;
  }

 private:
  UniqueHandle m_hProcess, m_hIn, m_hOut;
};

std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& part) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

TEST(GwConsoleTool, ScriptDrivesTheProcessAndReportsRepliesAsJson) {
  const std::wstring server = UniqueServerName("tool");
  ToolRun tool(server);
  ASSERT_TRUE(tool.Started());
  tool.Write(
      "# an unknown command, an empty one, another unknown one\n"
      "raw 3 0102\n"
      "empty 4\n"
      "raw 7 ff\n"
      "wait-replies 2 20000\n"
      "log\n"
      "release\n"
      "wait-exit 20000\n");
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(testing::Message() << "output:\n" << [&] {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }());
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(LinesWith(lines, "{\"started\":").size(), 1u);

  const std::vector<std::string> replies = LinesWith(lines, "{\"reply\":");
  ASSERT_EQ(replies.size(), 2u);
  const char* answers[] = {"\"answers\":3,", "\"answers\":7,"};
  for (std::size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(replies[i]);
    EXPECT_TRUE(Has(replies[i], answers[i]));
    EXPECT_TRUE(Has(replies[i], "\"code\":6,"));
    EXPECT_TRUE(Has(replies[i], "\"cbData\":0,"));
    EXPECT_TRUE(Has(replies[i], "\"lpDataNull\":true"));
    EXPECT_TRUE(Has(replies[i], "\"fromProcessWindow\":true"));
  }
  EXPECT_EQ(LinesWith(lines, "{\"log\":\"4: Received command 3 data size 2\"}").size(), 1u);
  EXPECT_EQ(LinesWith(lines, "Got command for server UNKNOWN (7)").size(), 1u);
  EXPECT_EQ(LinesWith(lines, "{\"mutex\":\"released\"}").size(), 1u);
  EXPECT_EQ(LinesWith(lines, "{\"exitCode\":").size(), 1u);
  EXPECT_TRUE(LinesWith(lines, "{\"error\"").empty());
}

TEST(GwConsoleTool, BadScriptLinesAreReportedAndFailTheRun) {
  ToolRun tool(UniqueServerName("toolbad"));
  ASSERT_TRUE(tool.Started());
  tool.Write(
      "frobnicate\n"
      "raw notanumber 00\n"
      "raw 3 0g\n"
      "browse-pcs colour=blue\n"
      "browse-pcs text1=\"unclosed\n"
      "release\n"
      "wait-exit 20000\n");
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(LinesWith(lines, "{\"error\":").size(), 5u);
  EXPECT_TRUE(LinesWith(lines, "{\"sent\":").empty());  // nothing malformed reached the process
  EXPECT_EQ(LinesWith(lines, "{\"exitCode\":").size(), 1u);
}

TEST(GwConsoleTool, ConsoleThatEndsHoldingTheMutexStopsTheProcess) {
  const std::wstring server = UniqueServerName("toolquit");
  ToolRun tool(server);
  ASSERT_TRUE(tool.Started());
  tool.Write("raw 3 01\nwait-replies 1 20000\n");
  // Take hold of the process while the tool still runs.
  const HWND window = e2e::WaitForProcessWindow(server);
  ASSERT_NE(window, nullptr);
  const UniqueHandle process = e2e::OpenWindowProcess(window);
  ASSERT_TRUE(process);

  tool.Write("quit\n");  // ends without releasing the mutex
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(LinesWith(lines, "{\"reply\":").size(), 1u);
  ASSERT_EQ(WaitForSingleObject(process.Get(), kTimeoutMs), WAIT_OBJECT_0) << "the process outlived its console";
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process.Get(), &code));
  EXPECT_NE(code, kFailStopExit);
}

}  // namespace
}  // namespace gwconsole
