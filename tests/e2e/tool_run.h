// Running gwconsole.exe (or another console program) from a test, with a
// script on its standard input and its output lines read back.
#pragma once

#include <string>
#include <vector>

#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"

namespace gwconsole {

// A console program (gwconsole.exe) running with pipes for its standard
// streams: the script is written to it, its lines read back at the end.
class ToolRun {
 public:
  ToolRun(const std::wstring& exe, const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0)) return;
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    m_hIn.Reset(inWrite);
    m_hOut.Reset(outRead);
    const UniqueHandle childIn(inRead), childOut(outWrite);
    m_hProcess = e2e::StartTool(exe, arguments, childIn.Get(), childOut.Get(), childOut.Get());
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
    const ULONGLONG deadline = GetTickCount64() + 4 * e2e::kTimeoutMs;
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

inline std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& part) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

inline bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// All of `lines` in one text, for a failure's trace.
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  return all;
}

}  // namespace gwconsole
