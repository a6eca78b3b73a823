// ctrl_c_sender.exe: presses Ctrl+C in the console of another program, as
// an operator does in its Command Prompt, for the tests of how gwconsole
// watch-log ends.
//
//   ctrl_c_sender.exe PID
//
// It attaches to the console of process PID (started with a console of its
// own) and sends CTRL_C_EVENT to every process on that console, ignoring it
// itself. Wine 8 delivers that one: a CTRL_BREAK_EVENT fails there with
// error 6, to the console's group 0 or to a process group, and a program
// without a console cannot send any event (error 12). Exit code 0 when it
// was sent; otherwise 2 (bad argument), 3 (cannot attach) or 4 (not sent),
// with the system's error code on standard error.
#include <cstdio>
#include <cwchar>

#include "platform/win32.h"

int wmain(int argc, wchar_t** argv) {
  wchar_t* end = nullptr;
  const unsigned long pid = argc == 2 ? std::wcstoul(argv[1], &end, 10) : 0;
  if (pid == 0 || end == nullptr || *end != L'\0') {
    std::fputs("usage: ctrl_c_sender.exe PID\n", stderr);
    return 2;
  }
  FreeConsole();  // a program is on one console at most
  if (!AttachConsole(static_cast<DWORD>(pid))) {
    std::fprintf(stderr, "ctrl_c_sender: cannot attach to the console of pid %lu, error %lu\n", pid, GetLastError());
    return 3;
  }
  SetConsoleCtrlHandler(nullptr, TRUE);  // the event reaches this program too
  const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
  const DWORD error = GetLastError();
  FreeConsole();
  if (!sent) {
    std::fprintf(stderr, "ctrl_c_sender: GenerateConsoleCtrlEvent failed, error %lu\n", error);
    return 4;
  }
  return 0;
}
