// The window a stand-in shows where the process shows its own: a top-level
// window of class "TOLVGWCOMMS:SERVER" with a LISTBOX child that holds
// numbered log lines, subclassed so that each stand-in answers its readers in
// its own way. One thread, one window: the message loop runs until the
// window's WM_DESTROY posts the quit.
#pragma once

#include <string>

#include "platform/win32.h"

namespace standin {

// The LISTBOX child of `parent`, with `subclass` in front of the system's own
// procedure, which goes to `original`.
inline HWND CreateLogListBox(HWND parent, WNDPROC subclass, WNDPROC* original) {
  const HWND listBox = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | LBS_NOINTEGRALHEIGHT, 0, 0, 100,
                                       100, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  *original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(listBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass)));
  return listBox;
}

// A line as the process logs it: "<number>: <text>".
inline void AddLogLine(HWND listBox, int number, const std::wstring& text) {
  const std::wstring line = std::to_wstring(number) + L": " + text;
  SendMessageW(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

// Registers the process's window class for `server`, creates the window and
// runs its messages. The exit code: 3 when the class cannot be registered,
// 4 when the window cannot be made, else what the quit message carries.
inline int RunProcessWindow(const std::wstring& server, const std::wstring& title, WNDPROC windowProc) {
  const std::wstring className = L"TOLVGWCOMMS:" + server;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className.c_str();
  if (RegisterClassExW(&windowClass) == 0) return 3;
  const HWND window = CreateWindowExW(0, className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return 4;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace standin
