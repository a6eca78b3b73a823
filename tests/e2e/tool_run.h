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
// streams: the script is written to it, its lines read back at the end,
// standard output and standard error apart. `creationFlags` go to
// CreateProcessW (CREATE_NEW_CONSOLE: a console of its own, to send Ctrl+C to).
class ToolRun {
 public:
  ToolRun(const std::wstring& exe, const std::wstring& arguments, DWORD creationFlags = 0) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr, errRead = nullptr,
           errWrite = nullptr;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) return;
    const UniqueHandle childIn(inRead);
    m_hIn.Reset(inWrite);
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return;
    const UniqueHandle childOut(outWrite);
    m_hOut.Reset(outRead);
    if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) return;
    const UniqueHandle childErr(errWrite);
    m_hErr.Reset(errRead);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    m_hProcess = e2e::StartTool(exe, arguments, childIn.Get(), childOut.Get(), childErr.Get(), creationFlags);
  }
  ~ToolRun() {
    if (m_hProcess && WaitForSingleObject(m_hProcess.Get(), 0) != WAIT_OBJECT_0) {
      TerminateProcess(m_hProcess.Get(), 1);
    }
  }

  bool Started() const { return static_cast<bool>(m_hProcess); }
  DWORD ProcessId() const { return m_hProcess ? GetProcessId(m_hProcess.Get()) : 0; }

  // Closes our end of its standard output, as `| head -1` does once it has
  // its line: its writes then fail.
  void CloseOutput() { m_hOut.Reset(); }

  void Write(const std::string& script) {
    DWORD written = 0;
    WriteFile(m_hIn.Get(), script.data(), static_cast<DWORD>(script.size()), &written, nullptr);
  }

  // Closes its input, reads its output until it has ended, and returns its
  // lines: those of standard output, then those of standard error (each
  // stream also on its own: Out(), Err()). (Not until end of file: a process
  // that the tool's process starts, such as Wine's desktop, may inherit the
  // pipe and keep it open.)
  std::vector<std::string> Finish(DWORD& exitCode) {
    m_hIn.Reset();
    std::string& out = m_sOut;
    std::string& err = m_sErr;
    const ULONGLONG deadline = GetTickCount64() + 4 * e2e::kTimeoutMs;
    for (bool ended = false;;) {
      const bool gotOut = Drain(m_hOut.Get(), out);
      const bool gotErr = Drain(m_hErr.Get(), err);
      if (gotOut || gotErr) continue;
      if (ended || GetTickCount64() >= deadline) break;
      // One more look at the pipes after the end, for their last lines.
      ended = WaitForSingleObject(m_hProcess.Get(), 20) == WAIT_OBJECT_0;
    }
    exitCode = 0xDEADBEEF;
    if (WaitForSingleObject(m_hProcess.Get(), 0) == WAIT_OBJECT_0) GetExitCodeProcess(m_hProcess.Get(), &exitCode);
    m_vOut = SplitLines(out);
    m_vErr = SplitLines(err);
    std::vector<std::string> lines = m_vOut;
    lines.insert(lines.end(), m_vErr.begin(), m_vErr.end());
    return lines;
  }
  // Reads its output as it comes until standard output holds `part`; false
  // if it did not within `timeoutMs` or the tool ended first. What was read
  // is kept for Finish.
  bool WaitForOutput(const std::string& part, DWORD timeoutMs) {
    for (const ULONGLONG deadline = GetTickCount64() + timeoutMs;;) {
      Drain(m_hOut.Get(), m_sOut);
      Drain(m_hErr.Get(), m_sErr);
      if (m_sOut.find(part) != std::string::npos) return true;
      if (GetTickCount64() >= deadline || WaitForSingleObject(m_hProcess.Get(), 20) == WAIT_OBJECT_0) return false;
    }
  }
  const std::vector<std::string>& Out() const { return m_vOut; }
  const std::vector<std::string>& Err() const { return m_vErr; }

 private:
  // Reads what the pipe holds now; false when it held nothing.
  static bool Drain(HANDLE pipe, std::string& text) {
    DWORD available = 0;
    if (pipe == nullptr || !PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) {
      return false;
    }
    std::string chunk(available, '\0');
    DWORD got = 0;
    if (!ReadFile(pipe, chunk.data(), available, &got, nullptr)) return false;
    text.append(chunk, 0, got);
    return got > 0;
  }
  static std::vector<std::string> SplitLines(const std::string& text) {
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

  UniqueHandle m_hProcess, m_hIn, m_hOut, m_hErr;
  std::string m_sOut, m_sErr;  // read so far
  std::vector<std::string> m_vOut, m_vErr;
};

#if defined(TOLV_CTRL_C_SENDER_EXE)
// Ctrl+C pressed in the console of process `pid` (tests/standins/ctrl_c_sender.exe),
// which must have one of its own (CREATE_NEW_CONSOLE); the sender's exit
// code, 0 when it was sent.
inline DWORD PressCtrlC(DWORD pid) {
  const std::wstring exe = WindowsPathFromBuildPath(TOLV_CTRL_C_SENDER_EXE);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!StartProcess(exe, L"\"" + exe + L"\" " + std::to_wstring(pid), false, startup, info)) return GetLastError();
  const UniqueHandle process(info.hProcess), thread(info.hThread);
  if (WaitForSingleObject(process.Get(), e2e::kTimeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(process.Get(), 1);
    return WAIT_TIMEOUT;
  }
  DWORD code = 0xDEADBEEF;
  GetExitCodeProcess(process.Get(), &code);
  return code;
}
#endif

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
