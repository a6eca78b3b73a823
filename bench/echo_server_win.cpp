// Baselines for the channel benchmarks: the least a WM_COPYDATA server can do.
//
//   echo_server.exe [--log-lines N|auto] [--no-repaint] [--queued] [--show] NAME
//
// Registers the same window class as the real process ("TOLVGWCOMMS:NAME") so
// the benchmark client drives both alike, and answers every WM_COPYDATA at
// once by sending the same bytes back to the wParam window: the channel's
// physical limit.
//
// With --log-lines it first writes lines into a 500-line list box, each with
// add, delete-oldest and an immediate repaint, as the real log does: the floor
// that such logging sets. N is a fixed count per command; "auto" writes as
// many lines as the real process does for that command number (5 for a
// browse, 4 for the IP ranges, 3 for a number without handler: intake,
// receipt, dispatch, and the handlers' own lines), with the same texts, so
// the widths painted match too. --show shows the window without activation,
// as ShowGWComms does. Like the real log, a line is repainted at once only
// while the window is shown; --no-repaint leaves out the invalidate +
// UpdateWindow after each line even then, to measure what the repaint of
// every line costs.
//
// A floor sends what the process sends: the client may hand it a table
// (WM_COPYDATA with dwData kReplyTableMessage: records of command number,
// request size, reply code and reply size, 32 bits each, taken from the
// process's own replies), and a request found there is answered with that
// code and that many bytes (the request's own, padded when the reply is
// longer); a size of 0 is a reply without payload, as the process's failure
// reply. A request not in the table is echoed whole. Ends when
// "Local\CLOSE:NAME" is released or abandoned, like the real process.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kLogCapacity = 500;
constexpr UINT_PTR kTickTimer = 1;
constexpr int kAutoLines = -1;
constexpr ULONG_PTR kReplyTableMessage = 0x54424C31;  // the client's (channel_bench_win.cpp)

struct ReplyShape {
  ULONG_PTR code;
  DWORD size;
};

struct EchoState {
  HWND window = nullptr;
  HWND listBox = nullptr;
  int logLinesPerCommand = 0;  // kAutoLines: by command number
  int lineNumber = 0;
  bool repaint = true;
  bool queued = false;
  UINT processMessage = 0;
  // Commands taken in and not yet answered (--queued).
  struct Pending {
    HWND sender;
    ULONG_PTR number;
    std::vector<BYTE> bytes;
  };
  std::deque<Pending> pending;
  // The process's replies, by command number and request size.
  std::map<std::pair<ULONG_PTR, DWORD>, ReplyShape> replies;
  std::vector<BYTE> longReply;  // kept: a reply longer than its request is built here
};
EchoState g_state;  // one window per process

void LogOneLine(const wchar_t* format, ...) {
  wchar_t message[256];
  va_list args;
  va_start(args, format);
  wvsprintfW(message, format, args);
  va_end(args);
  HWND box = g_state.listBox;
  if (SendMessageW(box, LB_GETCOUNT, 0, 0) == kLogCapacity) SendMessageW(box, LB_DELETESTRING, 0, 0);
  wchar_t line[256];
  ++g_state.lineNumber;
  wsprintfW(line, L"%d: %s", g_state.lineNumber, message);
  SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  if (g_state.repaint && IsWindowVisible(box)) {
    InvalidateRect(box, nullptr, TRUE);
    UpdateWindow(box);
  }
}

int LinesFor(ULONG_PTR command) {
  if (g_state.logLinesPerCommand != kAutoLines) return g_state.logLinesPerCommand;
  switch (command) {
    case 0:
    case 1:
      return 5;
    case 2:
      return 4;
    default:
      return 3;
  }
}

void LogCommand(HWND sender, const COPYDATASTRUCT& data) {
  const int lines = LinesFor(data.dwData);
  const int number = static_cast<int>(data.dwData);
  for (int i = 0; i < lines; ++i) {
    switch (i) {
      case 0:
        LogOneLine(L"Console HWND %x", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(sender)));
        break;
      case 1:
        LogOneLine(L"Received command %d data size %d", number, static_cast<int>(data.cbData));
        break;
      case 2:
        LogOneLine(L"Got command for server %s (%d)", L"eGWBrowsePCs", number);
        break;
      case 3:
        if (lines == 5) {
          LogOneLine(L"DoBrowse flags %x, partial name [%s], objData %x", 0u, L"", 0u);
          break;
        }
        [[fallthrough]];
      default:
        LogOneLine(L"Send back result data length %d", static_cast<int>(data.cbData));
        break;
    }
  }
}

void TakeReplyTable(const COPYDATASTRUCT& data) {
  const auto* words = static_cast<const std::uint32_t*>(data.lpData);
  for (DWORD i = 0; words != nullptr && i + 4 <= data.cbData / 4; i += 4) {
    g_state.replies[{words[i], words[i + 1]}] = {words[i + 2], words[i + 3]};
  }
}

// Answers one request as the table says, else with its own bytes.
void Answer(HWND sender, HWND own, ULONG_PTR number, const BYTE* bytes, DWORD size) {
  COPYDATASTRUCT reply{number, size, const_cast<BYTE*>(bytes)};
  const auto found = g_state.replies.find({number, size});
  if (found != g_state.replies.end()) {
    reply.dwData = found->second.code;
    reply.cbData = found->second.size;
    if (reply.cbData == 0) {
      reply.lpData = nullptr;
    } else if (reply.cbData > size) {
      std::vector<BYTE>& out = g_state.longReply;
      if (out.size() < reply.cbData) out.resize(reply.cbData, 'a');
      std::copy(bytes, bytes + size, out.begin());
      reply.lpData = out.data();
    }
  } else if (size == 0) {
    return;  // an empty request echoed is nothing
  }
  SendMessageW(sender, WM_COPYDATA, reinterpret_cast<WPARAM>(own), reinterpret_cast<LPARAM>(&reply));
}

LRESULT CALLBACK EchoWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      g_state.listBox = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_HASSTRINGS,
                                        0, 0, 0, 0, hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
      SendMessageW(g_state.listBox, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
      SetTimer(hwnd, kTickTimer, 100, nullptr);
      return 0;
    case WM_SIZE: {
      RECT client{};
      GetClientRect(hwnd, &client);
      SetWindowPos(g_state.listBox, nullptr, 0, 0, client.right, client.bottom, SWP_NOMOVE | SWP_NOZORDER);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_COPYDATA: {
      const auto* incoming = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      const HWND sender = reinterpret_cast<HWND>(wParam);
      if (incoming->dwData == kReplyTableMessage) {
        TakeReplyTable(*incoming);
        return 1;
      }
      if (g_state.queued) {
        const auto* bytes = static_cast<const BYTE*>(incoming->lpData);
        g_state.pending.push_back({sender, incoming->dwData,
                                   std::vector<BYTE>(bytes, bytes + (bytes ? incoming->cbData : 0))});
        PostMessageW(hwnd, g_state.processMessage, 0, 0);
        return 1;
      }
      LogCommand(sender, *incoming);
      Answer(sender, hwnd, incoming->dwData, static_cast<const BYTE*>(incoming->lpData), incoming->cbData);
      return 1;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      if (msg == g_state.processMessage && g_state.queued && !g_state.pending.empty()) {
        EchoState::Pending command = std::move(g_state.pending.front());
        g_state.pending.pop_front();
        const COPYDATASTRUCT request{command.number, static_cast<DWORD>(command.bytes.size()), command.bytes.data()};
        LogCommand(command.sender, request);
        Answer(command.sender, hwnd, command.number, command.bytes.data(), request.cbData);
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// Takes "--flag " off the front of args; true when it was there.
bool TakeFlag(std::wstring& args, const std::wstring& flag) {
  if (args.rfind(flag + L" ", 0) != 0) return false;
  args.erase(0, flag.size() + 1);
  return true;
}

// Takes the next blank-separated word off the front of args.
std::wstring TakeWord(std::wstring& args) {
  const size_t end = args.find(L' ');
  std::wstring word = args.substr(0, end);
  args.erase(0, end == std::wstring::npos ? args.size() : end + 1);
  return word;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  std::wstring args = commandLine ? commandLine : L"";
  bool show = false;
  for (;;) {
    if (TakeFlag(args, L"--log-lines")) {
      const std::wstring count = TakeWord(args);
      g_state.logLinesPerCommand = count == L"auto" ? kAutoLines : _wtoi(count.c_str());
    } else if (TakeFlag(args, L"--queued")) {
      g_state.queued = true;
    } else if (TakeFlag(args, L"--no-repaint")) {
      g_state.repaint = false;
    } else if (TakeFlag(args, L"--show")) {
      show = true;
    } else {
      break;
    }
  }
  if (args.empty()) return 2;
  g_state.processMessage = RegisterWindowMessageW(L"TOLVGWCOMMS:PROCESSCMD");
  const std::wstring className = L"TOLVGWCOMMS:" + args;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = EchoWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = className.c_str();
  RegisterClassExW(&wc);
  const std::wstring title = L"echo baseline - " + args;
  g_state.window = CreateWindowExW(0, className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                   CW_USEDEFAULT, 600, 400, nullptr, nullptr, instance, nullptr);
  if (g_state.window == nullptr) return 3;
  ShowWindow(g_state.window, show ? SW_SHOWNOACTIVATE : SW_HIDE);
  UpdateWindow(g_state.window);
  const std::wstring mutexName = L"Local\\CLOSE:" + args;
  HANDLE closeMutex = OpenMutexW(SYNCHRONIZE, FALSE, mutexName.c_str());
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    DWORD wait = closeMutex ? WaitForSingleObject(closeMutex, 0) : WAIT_FAILED;
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) break;
  }
  if (closeMutex) CloseHandle(closeMutex);
  return 0;
}
