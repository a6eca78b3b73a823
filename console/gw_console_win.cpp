#include "console/gw_console.h"

#include <cwchar>
#include <utility>

#include "console/process_start_win.h"

namespace gwconsole {

namespace {

const wchar_t kOwnClass[] = L"TolvGatewayConsolePeer";
ULONGLONG DeadlineAfter(DWORD ms) { return GetTickCount64() + ms; }

DWORD RemainingUntil(ULONGLONG deadline) {
  const ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// The process owns this window (the window was not made by someone else).
bool OwnedBy(HWND window, DWORD processId) {
  DWORD owner = 0;
  return window != nullptr && GetWindowThreadProcessId(window, &owner) != 0 && owner == processId;
}

std::wstring WithoutLineNumber(const std::wstring& line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] >= L'0' && line[i] <= L'9') ++i;
  if (i == 0 || line.compare(i, 2, L": ") != 0) return {};
  return line.substr(i + 2);
}

void EnsureOwnClass(WNDPROC windowProc) {
  static const bool registered = [windowProc] {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kOwnClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  static_cast<void>(registered);
}

}  // namespace

// --- CloseMutexHolder ------------------------------------------------------

CloseMutexHolder::~CloseMutexHolder() {
  if (m_bHeld) Release();
  // The owner thread has ended by now (Create, Release and Abandon wait for
  // it), so the mutex handle closes with the members.
}

DWORD CloseMutexHolder::Create(const std::wstring& name) {
  if (m_hThread) return ERROR_ALREADY_EXISTS;  // one mutex per holder
  m_sName = name;
  m_hReady.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  m_hOrdered.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!m_hReady || !m_hOrdered) return GetLastError();
  m_hThread.Reset(CreateThread(nullptr, 0, &CloseMutexHolder::OwnerThread, this, 0, nullptr));
  if (!m_hThread) return GetLastError();
  WaitForSingleObject(m_hReady.Get(), INFINITE);
  if (m_nError != 0) {
    WaitForSingleObject(m_hThread.Get(), INFINITE);
    return m_nError;
  }
  m_bHeld = true;
  return 0;
}

DWORD WINAPI CloseMutexHolder::OwnerThread(void* self) {
  auto* holder = static_cast<CloseMutexHolder*>(self);
  const HANDLE mutex = CreateMutexW(nullptr, TRUE, holder->m_sName.c_str());
  const DWORD error = GetLastError();
  holder->m_hMutex.Reset(mutex);
  if (!holder->m_hMutex) {
    holder->m_nError = error == 0 ? ERROR_GEN_FAILURE : error;
  } else if (error == ERROR_ALREADY_EXISTS) {
    holder->m_nError = ERROR_ALREADY_EXISTS;  // someone else's mutex: we do not own it
  }
  SetEvent(holder->m_hReady.Get());
  if (holder->m_nError != 0) return 0;
  WaitForSingleObject(holder->m_hOrdered.Get(), INFINITE);
  if (holder->m_eOrder == Order::kRelease) ReleaseMutex(holder->m_hMutex.Get());
  // kAbandon: end while still the owner; the system marks the mutex abandoned.
  return 0;
}

bool CloseMutexHolder::Finish(Order order) {
  if (!m_bHeld) return false;
  m_eOrder = order;
  SetEvent(m_hOrdered.Get());
  WaitForSingleObject(m_hThread.Get(), INFINITE);
  m_bHeld = false;
  return true;
}

bool CloseMutexHolder::Release() { return Finish(Order::kRelease); }

bool CloseMutexHolder::Abandon() { return Finish(Order::kAbandon); }

// --- GatewayConsole --------------------------------------------------------

GatewayConsole::GatewayConsole(std::wstring serverName) : m_sServer(std::move(serverName)) {
  EnsureOwnClass(&GatewayConsole::WindowProc);
  // A message-only window: hidden, never enumerated, needs no display.
  m_hOwnWindow = CreateWindowExW(0, kOwnClass, L"Tolv Gateway Console Peer", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
  if (m_hOwnWindow != nullptr) SetWindowLongPtrW(m_hOwnWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

GatewayConsole::~GatewayConsole() {
  if (m_hProcess && !HasExited()) Terminate();
  if (m_hOwnWindow != nullptr) DestroyWindow(m_hOwnWindow);
}

LRESULT CALLBACK GatewayConsole::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    auto* self = reinterpret_cast<GatewayConsole*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (self != nullptr && data != nullptr) self->OnCopyData(reinterpret_cast<HWND>(wParam), *data);
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void GatewayConsole::OnCopyData(HWND from, const COPYDATASTRUCT& data) {
  ConsoleReply reply;
  reply.m_nCode = static_cast<std::uint32_t>(data.dwData);
  reply.m_hFrom = from;
  reply.m_nSize = data.cbData;
  reply.m_bNullData = data.lpData == nullptr;
  if (data.lpData != nullptr && data.cbData > 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(data.lpData);
    reply.m_vPayload.assign(bytes, bytes + data.cbData);
  }
  if (m_bOwnRepliesOnly) {
    if (from == nullptr || from != m_hProcessWindow) {
      m_vUnexpected.push_back({std::move(reply), UnexpectedReason::kNotFromProcessWindow});
      return;
    }
    if (m_nOutstanding == 0) {
      m_vUnexpected.push_back({std::move(reply), UnexpectedReason::kNothingOutstanding});
      return;
    }
    --m_nOutstanding;
  }
  // The sender waits in its send until we return, so the log shows the
  // command whose handling sent this reply.
  if (m_bTraceReplies) reply.m_oAnswers = CommandBeingHandled();
  m_vReplies.push_back(std::move(reply));
  // A copy: the handler may send, and a reply arriving meanwhile grows the list.
  if (m_fnOnReply) {
    const ConsoleReply recorded = m_vReplies.back();
    m_fnOnReply(recorded);
  }
}

void GatewayConsole::NoteLie(const std::string& what) const {
  if (!m_oLie) m_oLie = what;
}

std::optional<int> GatewayConsole::LogCount(HWND listBox) const {
  if (m_oLie || listBox == nullptr) return std::nullopt;
  const ListBoxCount count = m_reader.Count(listBox);
  if (count.m_eAnswer == ListBoxAnswer::kLied) NoteLie("the log list box answered LB_GETCOUNT out of range");
  if (count.m_eAnswer != ListBoxAnswer::kGood) return std::nullopt;
  return count.m_nCount;
}

std::optional<LogEntry> GatewayConsole::LogLine(HWND listBox, int index) const {
  if (m_oLie) return std::nullopt;
  ListBoxLine line = m_reader.Line(listBox, index);
  if (line.m_eAnswer == ListBoxAnswer::kForeign) return LogEntry{{}, line.m_nLength};
  if (line.m_eAnswer == ListBoxAnswer::kLied) {
    NoteLie("the log list box answered LB_GETTEXTLEN or LB_GETTEXT of line " + std::to_string(index) +
            " with more than any line holds");
  }
  if (line.m_eAnswer != ListBoxAnswer::kGood) return std::nullopt;
  return LogEntry{std::move(line.m_sText), 0};
}

std::optional<std::int32_t> GatewayConsole::CommandBeingHandled() const {
  const HWND listBox = LogListBox();
  const auto count = LogCount(listBox);
  if (!count) return std::nullopt;
  // A handler writes a few lines after its "Got command" line; do not scan
  // the whole log when the line was dropped (cap) or cleared.
  const int oldest = *count > 64 ? *count - 64 : 0;
  for (int index = *count - 1; index >= oldest; --index) {
    const auto line = LogLine(listBox, index);
    if (!line) return std::nullopt;
    if (auto number = ParseGotCommandLine(line->m_sText)) return number;
  }
  return std::nullopt;
}

bool GatewayConsole::Start(const std::wstring& exePath) {
  return StartWithCommandLine(exePath, L"\"" + exePath + L"\" " + m_sServer);
}

bool GatewayConsole::StartWithCommandLine(const std::wstring& exePath, const std::wstring& commandLine) {
  if (m_hProcess) return false;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  // Null standard handles, said explicitly: without them Wine hands the child
  // ours even though it inherits nothing, and a pipe on our output then stays
  // open for as long as the process lives.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = nullptr;
  startup.hStdError = nullptr;
  PROCESS_INFORMATION info = {};
  // On no console: Ctrl+C in ours is for us (we let the process go), and
  // Wine would otherwise end the process with us on the console's event.
  if (!StartProcess(exePath, commandLine, false, startup, info, DETACHED_PROCESS)) return false;
  const UniqueHandle primaryThread(info.hThread);  // only the process is watched
  m_hProcess.Reset(info.hProcess);
  m_nProcessId = info.dwProcessId;
  return true;
}

HWND GatewayConsole::WaitForWindowOf(DWORD processId, DWORD timeoutMs) {
  if (m_hProcess && processId != m_nProcessId) return nullptr;
  m_nProcessId = processId;
  const ULONGLONG deadline = DeadlineAfter(timeoutMs);
  const std::wstring className = WindowClassName();
  for (;;) {
    // Another program may hold a window of the class too (a process left
    // from an earlier run, or one that poses as it): only ours will do.
    for (HWND window = FindWindowExW(nullptr, nullptr, className.c_str(), nullptr); window != nullptr;
         window = FindWindowExW(nullptr, window, className.c_str(), nullptr)) {
      if (processId != 0 && OwnedBy(window, processId)) {
        m_hProcessWindow = window;
        return window;
      }
    }
    if (HasExited() || RemainingUntil(deadline) == 0 || Stopped()) return nullptr;
    PumpFor(10);
  }
}

HWND GatewayConsole::LogListBox() const { return FindOwnedListBox(m_hProcessWindow, m_nProcessId, kLogListBoxId); }

MutexReport GatewayConsole::WaitForMutexReport(DWORD timeoutMs) {
  const ULONGLONG deadline = DeadlineAfter(timeoutMs);
  const std::wstring start = L"Start : Server " + m_sServer;
  const std::wstring opened = L"Opened mutex " + CloseMutexName();
  const std::wstring notOpened = L"Error opening mutex " + CloseMutexName();
  for (;;) {
    // The process writes its start lines before it takes any message in:
    // once it has answered one, they are there unless someone cleared them.
    DWORD_PTR ignored = 0;
    const bool pumping = m_hProcessWindow != nullptr &&
                         SendMessageTimeoutW(m_hProcessWindow, WM_NULL, 0, 0, SMTO_NORMAL, 50, &ignored) != 0;
    if (const auto lines = ReadLog()) {
      bool started = false;
      for (const auto& line : *lines) {
        const std::wstring text = WithoutLineNumber(line);
        if (text == opened) return m_eMutexReport = MutexReport::kOpened;
        if (text == notOpened) return m_eMutexReport = MutexReport::kNotOpened;
        started = started || text == start;
      }
      if (pumping && !started) return m_eMutexReport = MutexReport::kCleared;
    }
    if (m_oLie) return m_eMutexReport = MutexReport::kLogUnread;
    if (HasExited()) return m_eMutexReport = MutexReport::kProcessEnded;
    if (RemainingUntil(deadline) == 0 || Stopped()) return m_eMutexReport = MutexReport::kNoReport;
    PumpFor(20);
  }
}

LetGoResult GatewayConsole::LetGo(DWORD timeoutMs) {
  LetGoResult result;
  if (!m_hProcess) return result;
  const bool wasRunning = !HasExited();
  const bool released = m_mutex.IsHeld() && ReleaseCloseMutex();
  if (!wasRunning) {
    result.m_eOutcome = LetGoOutcome::kEndedBefore;
    result.m_oExitCode = WaitForExit(0);
    return result;
  }
  // A process that never said it opened the mutex cannot see it released.
  if (released && m_eMutexReport != MutexReport::kNotOpened) {
    result.m_oExitCode = WaitForExit(timeoutMs);
    if (result.m_oExitCode) {
      result.m_eOutcome = LetGoOutcome::kEndedByMutex;
      return result;
    }
  }
  PostMenuCommand(105);  // File, Exit
  result.m_oExitCode = WaitForExit(timeoutMs);
  if (result.m_oExitCode) {
    result.m_eOutcome = LetGoOutcome::kEndedByExit;
    return result;
  }
  Terminate();
  result.m_eOutcome = HasExited() ? LetGoOutcome::kTerminated : LetGoOutcome::kStillRunning;
  if (HasExited()) result.m_oExitCode = WaitForExit(0);
  return result;
}

LRESULT GatewayConsole::SendCommand(std::uint32_t number, const void* data, std::uint32_t size) {
  return SendCommandTo(m_hProcessWindow, number, data, size);
}

LRESULT GatewayConsole::SendCommandTo(HWND target, std::uint32_t number, const void* data, std::uint32_t size) {
  if (target == nullptr) return 0;
  COPYDATASTRUCT copy = {};
  copy.dwData = number;
  copy.cbData = size;
  copy.lpData = size == 0 ? nullptr : const_cast<void*>(data);
  // The process takes a command in and returns at once; a window that does
  // not answer within the bound is not served, and the send reports 0.
  // Replies the process sends meanwhile are still taken in.
  constexpr UINT kSendBoundMs = 10000;
  // Counted before the send: the reply may arrive while it is in progress.
  const bool awaitsReply = target == m_hProcessWindow && size > 0;
  if (awaitsReply) ++m_nOutstanding;
  DWORD_PTR answer = 0;
  const bool sent = SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hOwnWindow),
                                        reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, kSendBoundMs, &answer) != 0;
  if (awaitsReply && (!sent || answer != 1) && m_nOutstanding > 0) --m_nOutstanding;  // not taken in: no reply
  return sent ? static_cast<LRESULT>(answer) : 0;
}

void GatewayConsole::DrainMessages() {
  MSG message;
  // Peeking also delivers the messages that other threads send to our window.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool GatewayConsole::PumpOnce(ULONGLONG deadline) {
  DrainMessages();
  const DWORD remaining = RemainingUntil(deadline);
  if (remaining == 0 || Stopped()) return false;
  MsgWaitForMultipleObjectsEx(m_hStop != nullptr ? 1 : 0, &m_hStop, remaining, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  DrainMessages();
  return !Stopped();
}

void GatewayConsole::PumpFor(DWORD ms) {
  const ULONGLONG deadline = DeadlineAfter(ms);
  while (PumpOnce(deadline)) {
  }
}

bool GatewayConsole::WaitForReplies(std::size_t total, DWORD timeoutMs) {
  const ULONGLONG deadline = DeadlineAfter(timeoutMs);
  while (m_vReplies.size() < total) {
    if (m_hProcess && HasExited()) {
      DrainMessages();
      break;
    }
    if (RemainingUntil(deadline) == 0 || Stopped()) break;
    // Short slices, so that a process that ends is noticed.
    const ULONGLONG slice = DeadlineAfter(50);
    PumpOnce(slice < deadline ? slice : deadline);
  }
  return m_vReplies.size() >= total;
}

std::optional<std::vector<LogEntry>> GatewayConsole::ReadLogEntries() const {
  const HWND listBox = LogListBox();
  const auto count = LogCount(listBox);
  if (!count) return std::nullopt;
  std::vector<LogEntry> lines;
  lines.reserve(static_cast<std::size_t>(*count));
  for (int index = 0; index < *count; ++index) {
    auto line = LogLine(listBox, index);
    if (!line) return std::nullopt;
    lines.push_back(std::move(*line));
  }
  return lines;
}

std::optional<std::vector<std::wstring>> GatewayConsole::ReadLog() const {
  auto entries = ReadLogEntries();
  if (!entries) return std::nullopt;
  std::vector<std::wstring> lines;
  lines.reserve(entries->size());
  for (auto& entry : *entries) {
    if (!entry.IsForeign()) lines.push_back(std::move(entry.m_sText));
  }
  return lines;
}

bool GatewayConsole::WaitForLogLine(const std::wstring& line, DWORD timeoutMs) {
  const ULONGLONG deadline = DeadlineAfter(timeoutMs);
  for (;;) {
    if (const auto lines = ReadLog()) {
      for (const auto& each : *lines) {
        if (each == line) return true;
      }
    }
    if (RemainingUntil(deadline) == 0 || (m_hProcess && HasExited()) || Stopped()) return false;
    PumpFor(20);
  }
}

bool GatewayConsole::PostMenuCommand(WORD id) {
  return m_hProcessWindow != nullptr && PostMessageW(m_hProcessWindow, WM_COMMAND, MAKEWPARAM(id, 0), 0) != 0;
}

bool GatewayConsole::IsWindowShown() const {
  return m_hProcessWindow != nullptr && IsWindowVisible(m_hProcessWindow) != 0;
}

std::optional<DWORD> GatewayConsole::WaitForExit(DWORD timeoutMs) {
  if (!m_hProcess) return std::nullopt;
  const ULONGLONG deadline = DeadlineAfter(timeoutMs);
  HANDLE waits[2] = {m_hProcess.Get(), m_hStop};
  const HANDLE process = waits[0];
  const DWORD handles = m_hStop != nullptr ? 2 : 1;
  for (;;) {
    const DWORD wait = MsgWaitForMultipleObjectsEx(handles, waits, RemainingUntil(deadline), QS_ALLINPUT,
                                                   MWMO_INPUTAVAILABLE);
    if (wait == WAIT_OBJECT_0) break;
    if (wait == WAIT_OBJECT_0 + handles) {
      DrainMessages();
      continue;
    }
    return std::nullopt;  // timed out or failed
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return std::nullopt;
  return code;
}

bool GatewayConsole::HasExited() const {
  return m_hProcess && WaitForSingleObject(m_hProcess.Get(), 0) == WAIT_OBJECT_0;
}

void GatewayConsole::Terminate() {
  if (!m_hProcess) return;
  TerminateProcess(m_hProcess.Get(), 0xDEAD);
  WaitForSingleObject(m_hProcess.Get(), 5000);
}

std::wstring WindowsPathFromBuildPath(const std::string& path) {
  std::wstring out;
  if (!path.empty() && path[0] == '/') out = L"Z:";
  for (char c : path) out.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::int32_t> ParseGotCommandLine(const std::wstring& line) {
  // "<n>: Got command for server <name> (<number>)"
  static const std::wstring kMarker = L": Got command for server ";
  const std::size_t marker = line.find(kMarker);
  if (marker == std::wstring::npos || line.empty() || line.back() != L')') return std::nullopt;
  for (std::size_t i = 0; i < marker; ++i) {
    if (line[i] < L'0' || line[i] > L'9') return std::nullopt;
  }
  const std::size_t open = line.rfind(L'(');
  if (open == std::wstring::npos || open < marker) return std::nullopt;
  const std::wstring digits = line.substr(open + 1, line.size() - open - 2);
  if (digits.empty()) return std::nullopt;
  wchar_t* end = nullptr;
  const long long value = std::wcstoll(digits.c_str(), &end, 10);
  if (end == nullptr || *end != L'\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace gwconsole
