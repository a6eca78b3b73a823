/*
 * Finds one window by its class, follows the list box inside it and writes what appears there
 * until something ends the watch. WatchLog polls in a loop: ListBoxLines hands counts and lines to
 * a LogFollower, which calls back into StampedEvents, which writes through LineOutput. Trouble
 * comes back as flags that stay set, a failed write or a lying window, and the loop looks at them
 * after each poll. The window, its owner and its list box are settled before the output is opened,
 * and the header is written before the first poll.
 */
#include "console/watch_log_win.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "console/ctrl_c_win.h"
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
// All the reads of one poll together: a window that answers slowly cannot
// keep Ctrl+C waiting longer than this (the next poll goes on from there).
constexpr DWORD kPollBoundMs = 500;
// Compared with the file name of the followed image; a mismatch adds a note to the output but does
// not stop the watch.
const wchar_t kProcessImage[] = L"TolvGWComms.exe";

// Going through uintptr_t gives one format for 32-bit and 64-bit builds; "0x" and at most 16
// digits fit the buffer.
std::string HandleText(HWND window) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  return buffer;
}

// The fields are zero-padded, so a stamp is 23 characters wide and the lines of a capture stay
// aligned.
std::string LocalTimeNow() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  return buffer;
}

// 0 means no owner: the window is null or has gone since it was found.
DWORD OwnerOf(HWND window) {
  DWORD pid = 0;
  return window != nullptr && GetWindowThreadProcessId(window, &pid) != 0 ? pid : 0;
}

// Walks the windows without a parent, each search starting after the window found last. A pid of 0
// takes any owner. The walk stops at 64 windows kept, far more than the single one WatchLog
// accepts.
std::vector<HWND> WindowsOfClass(const std::wstring& className, DWORD pid) {
  std::vector<HWND> windows;
  for (HWND window = FindWindowExW(nullptr, nullptr, className.c_str(), nullptr);
       window != nullptr && windows.size() < 64; window = FindWindowExW(nullptr, window, className.c_str(), nullptr)) {
    if (pid == 0 || OwnerOf(window) == pid) windows.push_back(window);
  }
  return windows;
}

// `length` goes in as the capacity and comes back as the characters written without the
// terminator, hence the resize. `error` is set only on failure, and read at once, before another
// call can replace it.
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

// The image's file name is the process's (any case).
bool IsProcessImage(const std::wstring& path) {
  // A path without a slash is compared whole. An empty path matches nothing, so a process whose
  // image is unknown counts as a different program.
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  return CompareStringOrdinal(name.c_str(), -1, kProcessImage, -1, TRUE) == CSTR_EQUAL;
}

// Where the lines go: standard output, or a file they are added to.
class LineOutput {
 public:
  // An empty path leaves m_hFile unset, which Write takes to mean standard output.
  // FILE_APPEND_DATA alone puts each write at the end of the file, and OPEN_ALWAYS keeps what an
  // earlier capture left there. Others may read the file meanwhile, but not open it for writing.
  explicit LineOutput(const std::wstring& path) {
    if (path.empty()) return;
    m_hFile.Reset(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_hFile) m_nError = GetLastError();
  }
  bool Failed() const { return m_nError != 0; }
  DWORD Error() const { return m_nError; }
  // False once a write failed (a full disk, a pipe closed); nothing is
  // written after that.
  bool Write(const std::string& line) {
    if (m_nError != 0) return false;
    if (!m_hFile) {
      // The C runtime need not set a Win32 error, so an old one is cleared first. If none appears,
      // ERROR_WRITE_FAULT stands in, because an m_nError of 0 would read as success. The flush
      // lets the reader of a pipe see each line at once.
      SetLastError(ERROR_SUCCESS);
      if (std::fputs(line.c_str(), stdout) < 0 || std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
        m_nError = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
        return false;
      }
      return true;
    }
    // WriteFile translates nothing, so the line end is spelled out here; line and end go out in
    // one call.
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
  // 0 until something fails. Write returns early once it is set, so Error() keeps giving the first
  // failure.
  DWORD m_nError = 0;
};

// The process's list box, read with the bounded reads, all the reads of one
// poll within kPollBoundMs and none after Ctrl+C (the follower takes a read
// not made as "changed meanwhile" and goes on at the next poll); a lie is
// kept.
class ListBoxLines final : public LogLines {
 public:
  ListBoxLines(HWND listBox, const CtrlCStop& stop) : m_hListBox(listBox), m_stop(stop) {}
  // Must come before each poll's reads: the deadline starts at 0, and MayRead refuses everything
  // once it has passed.
  void StartPoll() { m_nDeadline = GetTickCount64() + kPollBoundMs; }
  std::optional<int> Count() override {
    if (m_bLied || !MayRead()) return std::nullopt;
    const ListBoxCount count = m_reader.Count(m_hListBox);
    // This cannot clear an earlier lie, since the guard above returns before reaching it; Line
    // relies on the same guard.
    m_bLied = count.m_eAnswer == ListBoxAnswer::kLied;
    if (count.m_eAnswer != ListBoxAnswer::kGood) return std::nullopt;
    return count.m_nCount;
  }
  std::optional<std::wstring> Line(int index) override {
    if (m_bLied || !MayRead()) return std::nullopt;
    ListBoxLine line = m_reader.Line(m_hListBox, index);
    m_bLied = line.m_eAnswer == ListBoxAnswer::kLied;
    if (line.m_eAnswer == ListBoxAnswer::kForeign) {
      // Unread: to the follower a line without a number, which it passes by.
      m_nForeignLength = line.m_nLength;
      return std::wstring();
    }
    if (line.m_eAnswer != ListBoxAnswer::kGood) return std::nullopt;
    return std::move(line.m_sText);
  }
  bool Lied() const { return m_bLied; }
  // The length of a line too long to be the process's, met in this poll (0: none).
  std::size_t TakeForeignLength() { return std::exchange(m_nForeignLength, 0); }

 private:
  // Gives each read only what is left of the poll: 180 ms after StartPoll the timeout is 500 - 180
  // = 320 ms. Refusing at the deadline itself keeps the unsigned subtraction from wrapping and the
  // timeout from becoming 0.
  bool MayRead() {
    if (m_stop.Pressed()) return false;
    const ULONGLONG now = GetTickCount64();
    if (now >= m_nDeadline) return false;
    m_reader.SetSendTimeout(static_cast<DWORD>(m_nDeadline - now));
    return true;
  }
  HWND m_hListBox;
  const CtrlCStop& m_stop;
  ListBoxReader m_reader;
  ULONGLONG m_nDeadline = 0;
  bool m_bLied = false;
  // The last such length met; taking it resets it to 0, so the next poll reports only what it
  // meets itself.
  std::size_t m_nForeignLength = 0;
};

// Each event as one output line, stamped with the time it was seen.
class StampedEvents final : public LogEvents {
 public:
  StampedEvents(LineOutput& output, bool json) : m_output(output), m_bJson(json) {}
  // JSON carries the number as a field of its own; the plain form gives the line's text alone.
  void OnLine(std::int64_t number, const std::wstring& line) override {
    const std::string text = Utf8OfWide(line);
    Put(m_bJson ? "\"number\":" + std::to_string(number) + ",\"line\":" + JsonString(text) : text);
  }
  // Both ends are included: from 12 to 15 is 15 - 12 + 1 = 4 lines.
  void OnGap(std::int64_t from, std::int64_t to) override {
    const std::string count = std::to_string(to - from + 1);
    Put(m_bJson ? "\"gap\":{\"from\":" + std::to_string(from) + ",\"to\":" + std::to_string(to) + ",\"lines\":" +
                      count + "}"
                : "--- gap: lines " + std::to_string(from) + " to " + std::to_string(to) + " (" + count +
                      ") left the log before they could be read");
  }
  void OnCleared(std::int64_t lastSeen) override {
    Put(m_bJson ? "\"cleared\":{\"afterLine\":" + std::to_string(lastSeen) + ",\"linesMayBeMissing\":true}"
                : "--- the log was cleared after line " + std::to_string(lastSeen) +
                      ": lines written after it and before the clear may be missing");
  }
  // Called by WatchLog's poll, not by the follower, which was handed an empty line instead.
  void OnForeignLine(std::size_t length) {
    Put(m_bJson ? "\"foreignLine\":{\"length\":" + std::to_string(length) + "}"
                : "--- a line of " + std::to_string(length) +
                      " characters, longer than any line the process writes, is in the list box: not the "
                      "process's, skipped");
  }
  // The callbacks return nothing, so a failed write is remembered here for the loop to ask about.
  bool Failed() const { return m_bFailed; }
  // A line of the capture without the time stamp (its header and trailer).
  void PutPlain(const std::string& line) {
    if (!m_output.Write(line)) m_bFailed = true;
  }

 private:
  // For JSON, `body` is members without the outer braces; they are added here together with
  // "seen", so callers must not pass a whole object.
  void Put(const std::string& body) {
    const std::string seen = LocalTimeNow();
    if (!m_output.Write(m_bJson ? "{\"seen\":\"" + seen + "\"," + body + "}" : seen + "  " + body)) m_bFailed = true;
  }
  LineOutput& m_output;
  bool m_bJson;
  bool m_bFailed = false;
};

}  // namespace

// Up to the opening of the output, each failure returns with nothing written there. After that the
// loop is left by break, so one place writes the trailer; a failed write returns without one.
int WatchLog(const WatchLogSettings& settings,
             const std::function<void(const std::string& text, const std::string& json)>& diagnostic) {
  const std::wstring className = L"TOLVGWCOMMS:" + settings.m_sServer;
  const std::string classText = JsonString(Utf8OfWide(className));
  // Made before the search for the window, so that Ctrl+C also ends that wait.
  const CtrlCStop stop;

  // Exactly one window of the class, or that of --pid: with two, which
  // process is meant is unknown.
  std::vector<HWND> windows;
  // Looks before testing the deadline, so a timeout of 0 still searches once. Anything found ends
  // the wait, even two windows, which the check below turns down.
  for (const ULONGLONG deadline = GetTickCount64() + settings.m_nTimeoutMs;;) {
    windows = WindowsOfClass(className, settings.m_nPid);
    if (!windows.empty() || GetTickCount64() >= deadline || stop.Pressed()) break;
    Sleep(50);
  }
  if (windows.size() != 1) {
    std::string pids;
    // The owners are asked for again here, so a window that closed since the search shows as pid
    // 0.
    for (HWND window : windows) pids += (pids.empty() ? "" : ", ") + std::to_string(OwnerOf(window));
    const std::string owned = settings.m_nPid != 0 ? " owned by pid " + std::to_string(settings.m_nPid) : "";
    if (windows.empty()) {
      diagnostic("error: no window of class " + Utf8OfWide(className) + owned + " within " +
                     std::to_string(settings.m_nTimeoutMs) + " ms: no process of that server name runs" +
                     (owned.empty() ? "" : " as that pid"),
                 "{\"error\":\"no window\",\"class\":" + classText + "}");
    } else {
      diagnostic("error: " + std::to_string(windows.size()) + " windows of class " + Utf8OfWide(className) +
                     " (pids " + pids + "): not following any, since which one is meant is unknown (--pid names one)",
                 "{\"error\":\"more than one window\",\"class\":" + classText + ",\"pids\":[" + pids + "]}");
    }
    return kExitNotOneWindow;
  }
  const HWND window = windows[0];
  // The window may have closed since the search; the pid is then 0 and ends the run below, like a
  // missing list box.
  const DWORD pid = OwnerOf(window);
  const HWND listBox = FindOwnedListBox(window, pid, kLogListBoxId);
  if (pid == 0 || listBox == nullptr) {
    diagnostic("error: the window of class " + Utf8OfWide(className) + " has no list box of its own process",
               "{\"error\":\"no list box\"}");
    return kExitWindowLied;
  }
  // SYNCHRONIZE is for waiting on the process, the limited query right for its image path and exit
  // code. Being refused the handle is not fatal: the loop then waits on Ctrl+C alone and notices
  // the end through IsWindow.
  const UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  DWORD pathError = process ? 0 : GetLastError();
  const std::wstring path = process ? ImagePath(process.Get(), pathError) : std::wstring();
  const std::string pathText = path.empty() ? "image path unknown: " + DescribeSystemError(pathError) : Utf8OfWide(path);
  // Told to follow the process (no --pid): another program's window is said
  // where the lines go, not only here.
  const bool notTheProcess = settings.m_nPid == 0 && !IsProcessImage(path);
  const std::string note = notTheProcess ? "; NOTE: this program is not TolvGWComms.exe, so not the gateway comms "
                                           "process: its lines are its own"
                                         : "";
  diagnostic(
      "watching the log of pid " + std::to_string(pid) + " (" + pathText + "), window " + HandleText(window) +
          (settings.m_sOutPath.empty() ? std::string() : ", lines to " + Utf8OfWide(settings.m_sOutPath)) + note,
      "{\"watching\":" + std::to_string(pid) +
          ",\"image\":" + (path.empty() ? std::string("null") : JsonString(pathText)) + ",\"window\":\"" +
          HandleText(window) + "\",\"notTheProcess\":" + (notTheProcess ? "true" : "false") + "}");

  // Opened only now: with nothing to follow no file is made.
  LineOutput output(settings.m_sOutPath);
  if (output.Failed()) {
    const std::string error = DescribeSystemError(output.Error());
    diagnostic("error: cannot open " + Utf8OfWide(settings.m_sOutPath) + ": " + error,
               "{\"error\":\"out file\",\"detail\":" + JsonString(error) + "}");
    return kExitBadArguments;
  }
  StampedEvents events(output, settings.m_bJson);
  const std::string server = Utf8OfWide(settings.m_sServer);
  const std::string started = LocalTimeNow();
  // A failure to write the header is not tested here; the flag stays set and ends the loop after
  // its first poll.
  events.PutPlain(settings.m_bJson
                      ? "{\"header\":{\"server\":" + JsonString(server) + ",\"pid\":" + std::to_string(pid) +
                            ",\"image\":" + (path.empty() ? std::string("null") : JsonString(pathText)) +
                            ",\"window\":\"" + HandleText(window) + "\",\"started\":\"" + started +
                            "\",\"notTheProcess\":" + (notTheProcess ? "true" : "false") + "}}"
                      : "--- watch-log of server " + server + ": pid " + std::to_string(pid) + " (" + pathText +
                            "), window " + HandleText(window) + ", from " + started + note);

  ListBoxLines lines(listBox, stop);
  // Made once, outside the loop, because it carries the last line seen from one poll to the next.
  LogFollower follower(events);
  int status = kExitOk;
  std::string ending, endingJson;
  bool mayMiss = false;         // lines after the last one seen may be missing
  std::size_t foreignTold = 0;  // told once, not at every poll that meets it
  const auto poll = [&] {
    lines.StartPoll();
    follower.Poll(lines);
    const std::size_t length = lines.TakeForeignLength();
    // Polls that meet lengths 900, 900, none, 900 and 1200 give two reports, for 900 and 1200: a
    // poll without such a line does not forget the last one told.
    if (length != 0 && length != foreignTold) events.OnForeignLine(length);
    foreignTold = length != 0 ? length : foreignTold;
  };
  for (;;) {
    poll();
    if (lines.Lied()) {
      diagnostic("error: the log list box gave an answer no list box gives; not followed any further",
                 "{\"error\":\"window lied\"}");
      ending = "the window lied";
      endingJson = "window lied";
      // Returned only if the trailer can be written; a failed write takes precedence over this
      // status.
      status = kExitWindowLied;
      break;
    }
    if (events.Failed()) break;
    // Ctrl+C comes first because the lowest signaled index is returned, so it wins when the
    // process ends at the same moment. Without a process handle only the first slot is waited on.
    // The timeout is also the pause between polls.
    HANDLE waits[2] = {stop.Event(), process.Get()};
    const DWORD woke = WaitForMultipleObjects(process ? 2 : 1, waits, FALSE, kPollMs);
    if (woke == WAIT_OBJECT_0) {
      diagnostic("watch-log: stopped by Ctrl+C after line " +
                     (follower.LastNumber() ? std::to_string(*follower.LastNumber()) : std::string("(none)")),
                 "{\"ended\":\"ctrl+c\"}");
      ending = "stopped by Ctrl+C";
      endingJson = "ctrl+c";
      break;
    }
    if (woke == WAIT_OBJECT_0 + 1) {
      DWORD code = 0;
      GetExitCodeProcess(process.Get(), &code);
      // Signed, so that a crash code such as 0xC0000005 reads as -1073741819.
      const std::string signedCode = std::to_string(static_cast<std::int32_t>(code));
      diagnostic("watch-log: pid " + std::to_string(pid) + " ended with exit code " + signedCode,
                 "{\"ended\":\"process ended\",\"exitCode\":" + signedCode + "}");
      ending = "pid " + std::to_string(pid) + " ended with exit code " + signedCode;
      endingJson = "process ended";
      // Lines written between the last poll and the end went away with the list box, so the
      // trailer says some may be missing.
      mayMiss = true;
      break;
    }
    if (!IsWindow(listBox)) {
      // A process that ends destroys its window first: give it a moment to say how it ended.
      if (process && WaitForSingleObject(process.Get(), 5000) == WAIT_OBJECT_0) continue;
      diagnostic("watch-log: the process's window went away", "{\"ended\":\"window gone\"}");
      ending = "the process's window went away";
      endingJson = "window gone";
      mayMiss = true;
      break;
    }
  }
  if (events.Failed()) {
    const std::string error = DescribeSystemError(output.Error());
    diagnostic("error: the lines could not be written to " +
                   (settings.m_sOutPath.empty() ? std::string("standard output") : Utf8OfWide(settings.m_sOutPath)) +
                   ", " + error + "; stopped",
               "{\"error\":\"write\",\"detail\":" + JsonString(error) + "}");
    return kExitOutputFailed;
  }
  // The number, not the text, tells whether a line was seen, so an empty last text is not mistaken
  // for none.
  const auto lastNumber = follower.LastNumber();
  const std::string last = follower.LastLine() ? Utf8OfWide(*follower.LastLine()) : std::string();
  events.PutPlain(settings.m_bJson
                      ? "{\"trailer\":{\"ended\":" + JsonString(endingJson) + ",\"at\":\"" + LocalTimeNow() +
                            "\",\"lastLine\":" + (lastNumber ? std::to_string(*lastNumber) : std::string("null")) +
                            ",\"lastText\":" + (lastNumber ? JsonString(last) : std::string("null")) +
                            ",\"linesMayBeMissing\":" + (mayMiss ? "true" : "false") + "}}"
                      : "--- end of watch-log at " + LocalTimeNow() + ": " + ending +
                            "; last line seen: " + (lastNumber ? last : std::string("(none)")) +
                            (mayMiss ? " (lines written after it, before the end, may be missing)" : ""));
  // The trailer can fail after all lines went out; the run then counts as failed output, whatever
  // ended it.
  if (events.Failed()) {
    diagnostic("error: the trailer could not be written: " + DescribeSystemError(output.Error()),
               "{\"error\":\"write\"}");
    return kExitOutputFailed;
  }
  return status;
}

}  // namespace gwconsole
