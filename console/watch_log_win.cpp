#include "console/watch_log_win.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "console/exit_codes.h"
#include "console/json_text.h"
#include "console/list_box_reader_win.h"
#include "console/log_follower.h"
#include "console/system_message_win.h"
#include "platform/unique_owner_win.h"

namespace gwconsole {

namespace {

// Often enough that a process logging hundreds of lines a second does not
// outrun the 500 lines its list keeps.
constexpr DWORD kPollMs = 25;

// Set by the console's Ctrl+C (or Ctrl+Break, or its window closing); the
// one piece of state the handler, on a thread of the system's, can reach.
HANDLE g_stopEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    if (g_stopEvent != nullptr) SetEvent(g_stopEvent);
    return TRUE;
  }
  return FALSE;
}

std::string HandleText(HWND window) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  return buffer;
}

std::string LocalTimeNow() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  return buffer;
}

DWORD OwnerOf(HWND window) {
  DWORD pid = 0;
  return window != nullptr && GetWindowThreadProcessId(window, &pid) != 0 ? pid : 0;
}

std::vector<HWND> WindowsOfClass(const std::wstring& className) {
  std::vector<HWND> windows;
  for (HWND window = FindWindowExW(nullptr, nullptr, className.c_str(), nullptr);
       window != nullptr && windows.size() < 64; window = FindWindowExW(nullptr, window, className.c_str(), nullptr)) {
    windows.push_back(window);
  }
  return windows;
}

std::wstring ImagePath(HANDLE process, DWORD& error) {
  std::wstring path(32768, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &length)) {
    error = GetLastError();
    return {};
  }
  path.resize(length);
  return path;
}

// Where the lines go: standard output, or a file they are added to.
class LineOutput {
 public:
  explicit LineOutput(const std::wstring& path) {
    if (path.empty()) return;
    m_hFile.Reset(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_hFile) m_nError = GetLastError();
  }
  bool Failed() const { return m_nError != 0; }
  DWORD Error() const { return m_nError; }
  // False once a write failed (a full disk, a pipe closed).
  bool Write(const std::string& line) {
    if (!m_hFile) {
      std::fputs(line.c_str(), stdout);
      std::fputc('\n', stdout);
      return std::fflush(stdout) == 0;
    }
    const std::string withEnd = line + "\r\n";
    DWORD written = 0;
    if (!WriteFile(m_hFile.Get(), withEnd.data(), static_cast<DWORD>(withEnd.size()), &written, nullptr) ||
        written != withEnd.size()) {
      m_nError = GetLastError();
      return false;
    }
    return true;
  }

 private:
  UniqueFileHandle m_hFile;
  DWORD m_nError = 0;
};

// The process's list box, read with the bounded reads; a lie is kept.
class ListBoxLines final : public LogLines {
 public:
  explicit ListBoxLines(HWND listBox) : m_hListBox(listBox) {}
  std::optional<int> Count() override {
    if (m_bLied) return std::nullopt;
    const ListBoxCount count = m_reader.Count(m_hListBox);
    m_bLied = count.m_eAnswer == ListBoxAnswer::kLied;
    if (count.m_eAnswer != ListBoxAnswer::kGood) return std::nullopt;
    return count.m_nCount;
  }
  std::optional<std::wstring> Line(int index) override {
    if (m_bLied) return std::nullopt;
    ListBoxLine line = m_reader.Line(m_hListBox, index);
    m_bLied = line.m_eAnswer == ListBoxAnswer::kLied;
    if (line.m_eAnswer != ListBoxAnswer::kGood) return std::nullopt;
    return std::move(line.m_sText);
  }
  bool Lied() const { return m_bLied; }

 private:
  HWND m_hListBox;
  ListBoxReader m_reader;
  bool m_bLied = false;
};

// Each event as one output line, stamped with the time it was seen.
class StampedEvents final : public LogEvents {
 public:
  StampedEvents(LineOutput& output, bool json) : m_output(output), m_bJson(json) {}
  void OnLine(std::int64_t number, const std::wstring& line) override {
    const std::string text = Utf8OfWide(line);
    Put(m_bJson ? "\"number\":" + std::to_string(number) + ",\"line\":" + JsonString(text) : text);
  }
  void OnGap(std::int64_t from, std::int64_t to) override {
    const std::string count = std::to_string(to - from + 1);
    Put(m_bJson ? "\"gap\":{\"from\":" + std::to_string(from) + ",\"to\":" + std::to_string(to) + ",\"lines\":" +
                      count + "}"
                : "--- gap: lines " + std::to_string(from) + " to " + std::to_string(to) + " (" + count +
                      ") left the log before they could be read");
  }
  void OnCleared(std::int64_t lastSeen) override {
    Put(m_bJson ? "\"cleared\":{\"afterLine\":" + std::to_string(lastSeen) + "}"
                : "--- the log was cleared after line " + std::to_string(lastSeen) +
                      " (any lines written between it and the clear were not seen)");
  }
  bool Failed() const { return m_bFailed; }

 private:
  void Put(const std::string& body) {
    const std::string seen = LocalTimeNow();
    if (!m_output.Write(m_bJson ? "{\"seen\":\"" + seen + "\"," + body + "}" : seen + "  " + body)) m_bFailed = true;
  }
  LineOutput& m_output;
  bool m_bJson;
  bool m_bFailed = false;
};

}  // namespace

int WatchLog(const WatchLogSettings& settings,
             const std::function<void(const std::string& text, const std::string& json)>& diagnostic) {
  const std::wstring className = L"TOLVGWCOMMS:" + settings.m_sServer;
  const std::string classText = JsonString(Utf8OfWide(className));
  LineOutput output(settings.m_sOutPath);
  if (output.Failed()) {
    const std::string error = DescribeSystemError(output.Error());
    diagnostic("error: cannot open " + Utf8OfWide(settings.m_sOutPath) + ": " + error,
               "{\"error\":\"out file\",\"detail\":" + JsonString(error) + "}");
    return kExitBadArguments;
  }

  // Exactly one window of the class: with two, which process is meant is unknown.
  std::vector<HWND> windows;
  for (const ULONGLONG deadline = GetTickCount64() + settings.m_nTimeoutMs;;) {
    windows = WindowsOfClass(className);
    if (!windows.empty() || GetTickCount64() >= deadline) break;
    Sleep(50);
  }
  if (windows.size() != 1) {
    std::string pids;
    for (HWND window : windows) pids += (pids.empty() ? "" : ", ") + std::to_string(OwnerOf(window));
    if (windows.empty()) {
      diagnostic("error: no window of class " + Utf8OfWide(className) + " within " +
                     std::to_string(settings.m_nTimeoutMs) + " ms: no process of that server name runs",
                 "{\"error\":\"no window\",\"class\":" + classText + "}");
    } else {
      diagnostic("error: " + std::to_string(windows.size()) + " windows of class " + Utf8OfWide(className) +
                     " (pids " + pids + "): not following any, since which one is meant is unknown",
                 "{\"error\":\"more than one window\",\"class\":" + classText + ",\"pids\":[" + pids + "]}");
    }
    return kExitNotOneWindow;
  }
  const HWND window = windows[0];
  const DWORD pid = OwnerOf(window);
  const HWND listBox = FindWindowExW(window, nullptr, L"LISTBOX", nullptr);
  if (pid == 0 || listBox == nullptr || OwnerOf(listBox) != pid) {
    diagnostic("error: the window of class " + Utf8OfWide(className) + " has no list box of its own process",
               "{\"error\":\"no list box\"}");
    return kExitWindowLied;
  }
  const UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  DWORD pathError = process ? 0 : GetLastError();
  const std::wstring path = process ? ImagePath(process.Get(), pathError) : std::wstring();
  const std::string pathText = path.empty() ? "image path unknown: " + DescribeSystemError(pathError) : Utf8OfWide(path);
  diagnostic("watching the log of pid " + std::to_string(pid) + " (" + pathText + "), window " + HandleText(window) +
                 (settings.m_sOutPath.empty() ? std::string() : ", lines to " + Utf8OfWide(settings.m_sOutPath)),
             "{\"watching\":" + std::to_string(pid) + ",\"image\":" +
                 (path.empty() ? std::string("null") : JsonString(pathText)) + ",\"window\":\"" + HandleText(window) +
                 "\"}");

  const UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  g_stopEvent = stop.Get();
  // A start with Ctrl+C turned off (a new process group, or inherited) would
  // leave only Ctrl+Break to end the watch: the operator is told Ctrl+C.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
  ListBoxLines lines(listBox);
  StampedEvents events(output, settings.m_bJson);
  LogFollower follower(events);
  int status = kExitOk;
  for (;;) {
    follower.Poll(lines);
    if (lines.Lied()) {
      diagnostic("error: the log list box gave an answer no list box gives; not followed any further",
                 "{\"error\":\"window lied\"}");
      status = kExitWindowLied;
      break;
    }
    if (events.Failed()) {
      const std::string error = DescribeSystemError(output.Error());
      diagnostic("error: the lines could not be written: " + error,
                 "{\"error\":\"write\",\"detail\":" + JsonString(error) + "}");
      status = kExitScriptFailed;
      break;
    }
    HANDLE waits[2] = {stop.Get(), process.Get()};
    const DWORD woke = WaitForMultipleObjects(process ? 2 : 1, waits, FALSE, kPollMs);
    if (woke == WAIT_OBJECT_0) {
      diagnostic("watch-log: stopped by Ctrl+C after line " +
                     (follower.LastNumber() ? std::to_string(*follower.LastNumber()) : std::string("(none)")),
                 "{\"ended\":\"ctrl+c\"}");
      break;
    }
    if (woke == WAIT_OBJECT_0 + 1) {
      DWORD code = 0;
      GetExitCodeProcess(process.Get(), &code);
      const std::string signedCode = std::to_string(static_cast<std::int32_t>(code));
      diagnostic("watch-log: pid " + std::to_string(pid) + " ended with exit code " + signedCode,
                 "{\"ended\":\"process ended\",\"exitCode\":" + signedCode + "}");
      break;
    }
    if (!IsWindow(listBox)) {
      // A process that ends destroys its window first: give it a moment to say how it ended.
      if (process && WaitForSingleObject(process.Get(), 5000) == WAIT_OBJECT_0) continue;
      diagnostic("watch-log: the process's window went away", "{\"ended\":\"window gone\"}");
      break;
    }
  }
  SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
  g_stopEvent = nullptr;
  return status;
}

}  // namespace gwconsole
