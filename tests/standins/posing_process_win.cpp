// posing_process.exe: a program of ours that poses as the gateway comms
// process (or as another program holding a window of its class), for the
// tests of what the console peer trusts.
//
//   posing_process.exe SERVER
//
// Started as the process is, with the server name alone; the name's first
// word (up to the first "-") chooses how it behaves. Every kind makes a
// top-level window of class "TOLVGWCOMMS:SERVER" with a LISTBOX child that
// logs numbered lines as the process does, answers WM_COPYDATA with code 6
// and no payload to the window in wParam, and ends on File, Exit (WM_COMMAND
// 105). Its exit code is the number of WM_COPYDATA it took, so a test can
// tell that nothing reached it.
//
//   lying_list_box       opens the mutex, then its list box lies from the
//                        first read: to the reader LB_GETTEXTLEN says 5,
//                        LB_GETTEXT writes 60,000 characters and says so
//                        (the system, which sizes its own buffer by asking
//                        LB_GETTEXTLEN again, is told 60,000)
//   lying_after_command  the same, from its first WM_COPYDATA on
//   slow_mutex           opens the close mutex 2 s after its window exists
//                        and only then logs it; ends when the mutex is
//                        released or abandoned, as the process does
//   no_mutex_line        never opens the close mutex nor logs that it tried
//   cleared_at_start     opens the mutex and logs it, then its log is
//                        cleared before anything else can read it, as by
//                        another program's Clear Log
//   stubborn             opens the mutex, then ends neither when it is
//                        released nor on File, Exit
//   foreign              any other name: another program's window of the
//                        class, which never touches the mutex
//
// Whatever happens, it ends by itself after two minutes, so that a failing
// test leaves nothing running for long.
#include <string>

#include "platform/win32.h"
#include "tests/standins/log_list_box_win.h"

namespace {

constexpr UINT_PTR kMutexPollTimer = 1;
constexpr UINT_PTR kOpenMutexTimer = 2;
constexpr UINT_PTR kGiveUpTimer = 3;
constexpr UINT kGiveUpMs = 120000;
constexpr WORD kFileExit = 105;
constexpr int kLyingLength = 5;
constexpr int kLyingWrite = 60000;
constexpr UINT kSlowMutexMs = 2000;

struct Pose {
  std::wstring mode;
  std::wstring server;
  HWND listBox = nullptr;
  WNDPROC listBoxProc = nullptr;
  bool lying = false;
  int lengthsAsked = 0;
  HANDLE mutex = nullptr;
  int copies = 0;
};

Pose g_pose;  // one window, one thread: the program is this state

void Log(const std::wstring& text) {
  const LRESULT count = SendMessageW(g_pose.listBox, LB_GETCOUNT, 0, 0);
  standin::AddLogLine(g_pose.listBox, static_cast<int>(count + 1), text);
}

std::wstring MutexName() { return L"Local\\CLOSE:" + g_pose.server; }

void OpenCloseMutex(HWND window) {
  g_pose.mutex = OpenMutexW(SYNCHRONIZE, FALSE, MutexName().c_str());
  Log((g_pose.mutex != nullptr ? L"Opened mutex " : L"Error opening mutex ") + MutexName());
  if (g_pose.mutex != nullptr) SetTimer(window, kMutexPollTimer, 100, nullptr);
}

LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_pose.lying && message == LB_GETTEXTLEN) {
    // The reader asks once before its LB_GETTEXT; the system asks again while
    // it takes that LB_GETTEXT in, to size the buffer this side writes into.
    return g_pose.lengthsAsked++ == 0 ? kLyingLength : kLyingWrite;
  }
  if (g_pose.lying && message == LB_GETTEXT) {
    g_pose.lengthsAsked = 0;
    auto* out = reinterpret_cast<wchar_t*>(lParam);
    for (int i = 0; i < kLyingWrite; ++i) out[i] = static_cast<wchar_t>(L'A' + i % 26);
    out[kLyingWrite] = L'\0';
    return kLyingWrite;
  }
  return CallWindowProcW(g_pose.listBoxProc, window, message, wParam, lParam);
}

void Reply(HWND window, HWND to) {
  COPYDATASTRUCT reply = {};
  reply.dwData = 6;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&reply),
                      SMTO_NORMAL, 5000, &ignored);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      g_pose.listBox = standin::CreateLogListBox(window, &ListBoxProc, &g_pose.listBoxProc);
      Log(L"Start : Server " + g_pose.server);
      if (g_pose.mode == L"cleared_at_start") {
        OpenCloseMutex(window);
        SendMessageW(g_pose.listBox, LB_RESETCONTENT, 0, 0);
      } else if (g_pose.mode == L"stubborn") {
        OpenCloseMutex(window);
        KillTimer(window, kMutexPollTimer);
      } else if (g_pose.mode == L"lying_list_box" || g_pose.mode == L"lying_after_command") {
        OpenCloseMutex(window);
        g_pose.lying = g_pose.mode == L"lying_list_box";
      } else if (g_pose.mode == L"slow_mutex") {
        SetTimer(window, kOpenMutexTimer, kSlowMutexMs, nullptr);
      }
      SetTimer(window, kGiveUpTimer, kGiveUpMs, nullptr);
      return 0;
    }
    case WM_COPYDATA:
      ++g_pose.copies;
      Log(L"Got command for server UNKNOWN (" + std::to_wstring(reinterpret_cast<COPYDATASTRUCT*>(lParam)->dwData) +
          L")");
      // Lying before the reply: a console reads the log while the reply is on its way.
      if (g_pose.mode == L"lying_after_command") g_pose.lying = true;
      Reply(window, reinterpret_cast<HWND>(wParam));
      return 1;
    case WM_TIMER:
      if (wParam == kOpenMutexTimer) {
        KillTimer(window, kOpenMutexTimer);
        OpenCloseMutex(window);
      } else if (wParam == kMutexPollTimer) {
        const DWORD wait = WaitForSingleObject(g_pose.mutex, 0);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ExitProcess(static_cast<UINT>(g_pose.copies));
      } else if (wParam == kGiveUpTimer) {
        ExitProcess(static_cast<UINT>(g_pose.copies));
      }
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kFileExit && g_pose.mode != L"stubborn") DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(g_pose.copies);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  g_pose.server = argv[1];
  g_pose.mode = g_pose.server.substr(0, g_pose.server.find(L'-'));
  return standin::RunProcessWindow(g_pose.server, L"Posing - " + g_pose.server, &WindowProc);
}
