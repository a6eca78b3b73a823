// GatewayConsole: a notification console as the gateway comms process sees
// it, for tests, the demo and the gwconsole tool.
//
// It does what the real console does, observably the same way:
//   - creates and holds the close mutex "Local\CLOSE:<server>" (on a thread
//     of its own, so that it can release it or abandon it on request);
//   - starts the process with "\"<exe>\" <server>" as its command line, so the
//     process's GUI entry receives exactly the server name;
//   - finds the process's window of class "TOLVGWCOMMS:<server>" that belongs
//     to the process it started (never another program's window of the
//     class), and waits for the process to say whether it opened the mutex;
//   - sends commands as WM_COPYDATA from a hidden window of its own, and
//     records every WM_COPYDATA that comes back to that window as a reply;
//   - reads the process's log list box from outside (LB_GETCOUNT,
//     LB_GETTEXTLEN, LB_GETTEXT, which the system marshals across processes
//     for the standard list box), so that no answer can write past our
//     memory (console/list_box_reader_win.h); an answer no list box gives is
//     kept as the window's lie and every later read fails;
//   - starts the process holding none of our standard streams, and lets go
//     of it at the end so that it never outlives us (LetGo).
//
// Replies arrive only while this thread waits for messages: inside
// SendCommand (the process may answer while our send is in progress) and in
// the Wait* and Pump calls. Single-threaded use only, on the thread that made
// the object. Every handle and window is owned and closed here; a process
// still running when the object goes is terminated.
//
// Typical use:
//   GatewayConsole console(L"GW01");
//   console.CreateCloseMutex();
//   console.Start(exePath);
//   console.WaitForWindow(10000);
//   console.SendCommand(3, payload);
//   console.WaitForReplies(1, 10000);
//   console.ReleaseCloseMutex();
//   auto code = console.WaitForExit(10000);
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/list_box_reader_win.h"
#include "platform/unique_owner_win.h"
#include "platform/win32.h"

namespace gwconsole {

// One WM_COPYDATA received by the console's window.
struct ConsoleReply {
  std::uint32_t m_nCode = 0;  // dwData
  HWND m_hFrom = nullptr;     // wParam: the process's main window, if it behaves
  std::uint32_t m_nSize = 0;  // cbData
  bool m_bNullData = false;   // lpData was null
  std::vector<std::uint8_t> m_vPayload;  // copy of the cbData bytes (empty when lpData was null)
  // With reply tracing on: the command number of the newest "Got command for
  // server %s (%d)" line in the log when the reply came, that is the command
  // whose handling sent it.
  std::optional<std::int32_t> m_oAnswers;
};

// Creates a named mutex owned from the start, on a thread of its own that
// keeps ownership until it is told to release the mutex or to end holding it
// (which abandons it). Destruction releases a mutex that is still held.
class CloseMutexHolder {
 public:
  CloseMutexHolder() = default;
  ~CloseMutexHolder();
  CloseMutexHolder(const CloseMutexHolder&) = delete;
  CloseMutexHolder& operator=(const CloseMutexHolder&) = delete;

  // 0 once the mutex is created and owned; otherwise the error, such as
  // ERROR_ALREADY_EXISTS when a mutex of that name exists already (it is then
  // not owned by us).
  DWORD Create(const std::wstring& name);
  bool IsHeld() const { return m_bHeld; }
  // Both return when the owner thread has ended; false when nothing was held.
  bool Release();
  bool Abandon();

 private:
  enum class Order { kNone, kRelease, kAbandon };
  static DWORD WINAPI OwnerThread(void* self);
  bool Finish(Order order);

  std::wstring m_sName;
  UniqueHandle m_hThread;
  UniqueHandle m_hReady;
  UniqueHandle m_hOrdered;
  UniqueHandle m_hMutex;  // made and, unless abandoned, released by the owner thread
  DWORD m_nError = 0;
  Order m_eOrder = Order::kNone;
  bool m_bHeld = false;
};

// What the process said about the close mutex, read from its log.
enum class MutexReport {
  kOpened,        // "Opened mutex <name>"
  kNotOpened,     // "Error opening mutex <name>"
  kNoReport,      // neither line in time
  kProcessEnded,  // it ended first
  kLogUnread,     // its log could not be read (or lied)
  kCleared,       // its start lines were gone (a Clear Log): not known
};

// How LetGo ended the process.
enum class LetGoOutcome {
  kEndedBefore,    // it had ended already
  kEndedByMutex,   // the close mutex was released and it ended
  kEndedByExit,    // it ended on File, Exit
  kTerminated,     // it did not end in time and was terminated
  kStillRunning,   // not even termination ended it in time
  kNotStarted,
};

// A line of the log list box: the process's text, or one too long to be
// the process's (its length; not read).
struct LogEntry {
  std::wstring m_sText;
  std::size_t m_nForeignLength = 0;
  bool IsForeign() const { return m_nForeignLength != 0; }
};

// A WM_COPYDATA that was not taken as a reply, and why.
enum class UnexpectedReason {
  kNotFromProcessWindow,  // its wParam is not the process's window
  kNothingOutstanding,    // none of our commands awaited a reply
};
struct UnexpectedCopy {
  ConsoleReply m_reply;
  UnexpectedReason m_eReason = UnexpectedReason::kNothingOutstanding;
};

struct LetGoResult {
  LetGoOutcome m_eOutcome = LetGoOutcome::kNotStarted;
  std::optional<DWORD> m_oExitCode;
};

class GatewayConsole {
 public:
  explicit GatewayConsole(std::wstring serverName);
  ~GatewayConsole();
  GatewayConsole(const GatewayConsole&) = delete;
  GatewayConsole& operator=(const GatewayConsole&) = delete;

  const std::wstring& ServerName() const { return m_sServer; }
  std::wstring WindowClassName() const { return L"TOLVGWCOMMS:" + m_sServer; }
  std::wstring CloseMutexName() const { return L"Local\\CLOSE:" + m_sServer; }

  // The close mutex. Create it before Start, as the real console does.
  DWORD CreateCloseMutex() { return m_mutex.Create(CloseMutexName()); }
  bool ReleaseCloseMutex() { return m_mutex.Release(); }
  bool AbandonCloseMutex() { return m_mutex.Abandon(); }

  // Starts the process with "\"<exe>\" <server>". False when it did not start.
  bool Start(const std::wstring& exePath);
  // Starts the process with exactly this command line (its first token is
  // skipped as the program name by the C runtime), for names that Start
  // cannot express, such as none at all.
  bool StartWithCommandLine(const std::wstring& exePath, const std::wstring& commandLine);

  // Polls for the process's window: of class WindowClassName() and owned by
  // the process Start made. Null when the process ended first or the time
  // ran out.
  HWND WaitForWindow(DWORD timeoutMs) { return WaitForWindowOf(m_nProcessId, timeoutMs); }
  // The same for a process that another console started (a second console
  // window of the same process's console); this object then reads that
  // process's log and sends to its window.
  HWND WaitForWindowOf(DWORD processId, DWORD timeoutMs);
  HWND ProcessWindow() const { return m_hProcessWindow; }
  // Pumps messages until the process's log shows whether it opened the close
  // mutex (the lines come at its start, while its window is being made).
  MutexReport WaitForMutexReport(DWORD timeoutMs);

  // Lets go of the process so that it does not outlive us: releases the
  // close mutex if held and waits up to `timeoutMs` for the end; a process
  // still running then, or one that said it could not open the mutex, gets
  // File, Exit and as long again; after that it is terminated.
  LetGoResult LetGo(DWORD timeoutMs);

  // The process's log list box: the LISTBOX child of its window with the
  // log's control identifier, owned by the process (never the first child
  // in z-order: another program can make one there); null without one.
  HWND LogListBox() const;
  HWND OwnWindow() const { return m_hOwnWindow; }
  DWORD ProcessId() const { return m_nProcessId; }
  HANDLE ProcessHandle() const { return m_hProcess.Get(); }

  // Sends one command to the process's window (or to `target`) as
  // WM_COPYDATA with our window as wParam; size 0 sends lpData null.
  // Returns what SendMessageW returned (1 from the process), or 0 without a
  // window.
  LRESULT SendCommand(std::uint32_t number, const void* data, std::uint32_t size);
  LRESULT SendCommand(std::uint32_t number, const std::vector<std::uint8_t>& payload) {
    return SendCommand(number, payload.data(), static_cast<std::uint32_t>(payload.size()));
  }
  LRESULT SendCommandTo(HWND target, std::uint32_t number, const void* data, std::uint32_t size);

  // Pumps messages until `total` replies in all have been recorded. False
  // when the time ran out or the process ended first (after handling what it
  // had sent).
  bool WaitForReplies(std::size_t total, DWORD timeoutMs);
  // Pumps messages for this long.
  void PumpFor(DWORD ms);
  const std::vector<ConsoleReply>& Replies() const { return m_vReplies; }
  void ClearReplies() { m_vReplies.clear(); }
  // Runs for each reply once it is recorded, while the process still waits in
  // its send of that reply: what it sends to the process arrives there inside
  // SendMessageW, as from a console that sends its next command from its own
  // reply handler. An empty function removes it.
  void SetReplyHandler(std::function<void(const ConsoleReply&)> handler) { m_fnOnReply = std::move(handler); }
  // Attributes each reply to the command being handled (ConsoleReply::m_oAnswers)
  // by reading the newest log lines while the process waits for the reply's
  // delivery. Costs a few cross-process sends per reply.
  void SetReplyTracing(bool on) { m_bTraceReplies = on; }
  // Takes as a reply only a WM_COPYDATA from the process's window while a
  // command of ours (cbData above 0, taken in by the process) still awaits
  // its reply; any other goes to Unexpected(). Off: every WM_COPYDATA is a
  // reply, as the tests of the process want. (A WM_COPYDATA carries no proof
  // of its sender: a program that waits for our command can still send one
  // in the process's name.)
  void SetOwnRepliesOnly(bool on) { m_bOwnRepliesOnly = on; }
  const std::vector<UnexpectedCopy>& Unexpected() const { return m_vUnexpected; }
  // Every wait (Wait*, PumpFor) returns early once this event is set; null:
  // none.
  void SetStopEvent(HANDLE event) { m_hStop = event; }
  bool Stopped() const { return m_hStop != nullptr && WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0; }

  // The log's lines, oldest first; nullopt when there is no list box, a
  // read across the process boundary failed, or the window lied (now or
  // before).
  // Lines too long to be the process's are left out (ReadLogEntries has them).
  std::optional<std::vector<std::wstring>> ReadLog() const;
  std::optional<std::vector<LogEntry>> ReadLogEntries() const;
  // Pumps messages until some log line equals `line` (or the time runs out).
  bool WaitForLogLine(const std::wstring& line, DWORD timeoutMs);
  // Set once the process's list box gave an answer no list box gives; what
  // it was, for the operator.
  bool WindowLied() const { return m_oLie.has_value(); }
  const std::optional<std::string>& Lie() const { return m_oLie; }

  // Posts WM_COMMAND with this identifier to the process's window (105 is
  // File, Exit).
  bool PostMenuCommand(WORD id);
  bool IsWindowShown() const;

  // Pumps messages until the process ends; its exit code (all 32 bits), or
  // nullopt if it still runs when the time is up.
  std::optional<DWORD> WaitForExit(DWORD timeoutMs);
  bool HasExited() const;
  void Terminate();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnCopyData(HWND from, const COPYDATASTRUCT& data);
  std::optional<std::int32_t> CommandBeingHandled() const;
  // The log's count and lines through the reader; a lie is kept.
  std::optional<int> LogCount(HWND listBox) const;
  std::optional<LogEntry> LogLine(HWND listBox, int index) const;
  void NoteLie(const std::string& what) const;
  void DrainMessages();
  // Handles what is there, waits for more until the deadline, handles that;
  // false when the deadline had passed.
  bool PumpOnce(ULONGLONG deadline);

  std::wstring m_sServer;
  CloseMutexHolder m_mutex;
  UniqueHandle m_hProcess;
  DWORD m_nProcessId = 0;
  HWND m_hOwnWindow = nullptr;
  HWND m_hProcessWindow = nullptr;
  ListBoxReader m_reader;
  mutable std::optional<std::string> m_oLie;
  // Until WaitForMutexReport has read it, the process is taken to have
  // opened the mutex, as a process that was given time does.
  MutexReport m_eMutexReport = MutexReport::kOpened;
  std::vector<ConsoleReply> m_vReplies;
  bool m_bTraceReplies = false;
  std::function<void(const ConsoleReply&)> m_fnOnReply;
  bool m_bOwnRepliesOnly = false;
  std::size_t m_nOutstanding = 0;  // our commands still awaiting their reply
  std::vector<UnexpectedCopy> m_vUnexpected;
  HANDLE m_hStop = nullptr;
};

// A path of the build machine ("/work/x/y.exe") as Wine's Windows side sees
// it ("Z:\work\x\y.exe"); anything else is returned unchanged.
std::wstring WindowsPathFromBuildPath(const std::string& path);

// Reads the log line "Got command for server %s (%d)": the number, or
// nullopt for any other line.
std::optional<std::int32_t> ParseGotCommandLine(const std::wstring& line);

}  // namespace gwconsole
