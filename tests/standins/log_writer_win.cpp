// log_writer.exe: a program of ours with the process's window class and a
// log kept as the process keeps it (numbered "%d: %s" lines, the newest 500,
// Clear Log numbering from 1 again), which writes lines when told to, for
// the tests of gwconsole watch-log.
//
//   log_writer.exe SERVER
//
// It logs "1: log writer ready" once its window exists. Orders come as
// WM_COPYDATA, dwData the order, the payload a 32-bit count where one is
// needed:
//   1 paced N   N lines "paced <run> line <k>", a few on each 10 ms timer tick
//   2 clear     Clear Log
//   3 burst N   N lines "burst <run> line <k>" at once, without pumping
//   4 slow MS   from now on its list box takes MS milliseconds to answer each
//               read (LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT) from outside
// File, Exit (WM_COMMAND 105) ends it; so does a give-up timer after five
// minutes, so that a failing test leaves nothing running for long.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/win32.h"
#include "tests/standins/log_list_box_win.h"

namespace {

constexpr UINT_PTR kPaceTimer = 1;
constexpr UINT_PTR kGiveUpTimer = 2;
constexpr UINT kGiveUpMs = 300000;
constexpr int kLinesPerTick = 4;
constexpr int kCapacity = 500;
constexpr WORD kFileExit = 105;

struct Writer {
  HWND listBox = nullptr;
  int number = 0;
  int run = 0;         // the count of paced and burst orders so far
  int pacedLeft = 0;
  int pacedDone = 0;
  WNDPROC listBoxProc = nullptr;
  DWORD slowMs = 0;
};

Writer g_writer;  // one window, one thread: the program is this state

void Log(const std::wstring& text) {
  if (SendMessageW(g_writer.listBox, LB_GETCOUNT, 0, 0) >= kCapacity) {
    SendMessageW(g_writer.listBox, LB_DELETESTRING, 0, 0);
  }
  standin::AddLogLine(g_writer.listBox, ++g_writer.number, text);
}

LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only reads from another thread: its own Log goes on at full speed.
  if (g_writer.slowMs != 0 && InSendMessage() &&
      (message == LB_GETCOUNT || message == LB_GETTEXTLEN || message == LB_GETTEXT)) {
    Sleep(g_writer.slowMs);
  }
  return CallWindowProcW(g_writer.listBoxProc, window, message, wParam, lParam);
}

std::uint32_t CountOf(const COPYDATASTRUCT& data) {
  std::uint32_t count = 0;
  if (data.lpData != nullptr && data.cbData >= sizeof count) std::memcpy(&count, data.lpData, sizeof count);
  return count;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      g_writer.listBox = standin::CreateLogListBox(window, &ListBoxProc, &g_writer.listBoxProc);
      Log(L"log writer ready");
      SetTimer(window, kGiveUpTimer, kGiveUpMs, nullptr);
      return 0;
    case WM_COPYDATA: {
      const auto& data = *reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      const std::uint32_t count = CountOf(data);
      if (data.dwData == 1) {
        ++g_writer.run;
        g_writer.pacedLeft = static_cast<int>(count);
        g_writer.pacedDone = 0;
        SetTimer(window, kPaceTimer, 10, nullptr);
      } else if (data.dwData == 2) {
        SendMessageW(g_writer.listBox, LB_RESETCONTENT, 0, 0);
        g_writer.number = 0;
      } else if (data.dwData == 4) {
        g_writer.slowMs = count;
      } else if (data.dwData == 3) {
        ++g_writer.run;
        for (std::uint32_t k = 1; k <= count; ++k) {
          Log(L"burst " + std::to_wstring(g_writer.run) + L" line " + std::to_wstring(k));
        }
      }
      return 1;
    }
    case WM_TIMER:
      if (wParam == kPaceTimer) {
        for (int i = 0; i < kLinesPerTick && g_writer.pacedLeft > 0; ++i, --g_writer.pacedLeft) {
          Log(L"paced " + std::to_wstring(g_writer.run) + L" line " + std::to_wstring(++g_writer.pacedDone));
        }
        if (g_writer.pacedLeft == 0) KillTimer(window, kPaceTimer);
      } else if (wParam == kGiveUpTimer) {
        DestroyWindow(window);
      }
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kFileExit) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  return standin::RunProcessWindow(argv[1], L"Log writer", &WindowProc);
}
