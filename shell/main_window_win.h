// The main window of TolvGWComms.exe: a hidden top-level window whose list
// box shows the log, whose class name the console finds us by, and which
// receives the console's commands. Windows target only.
//
// Only window things live here: the class registration, the creation, and
// one handler per message, each handing the message to the part built for
// it. Every part is built by the entry and handed over at construction.
#pragma once

#include "platform/win32.h"
#include "shell/close_mutex_win.h"
#include "shell/command_channel.h"
#include "shell/command_log.h"
#include "shell/list_box_view_win.h"
#include "shell/server_names.h"
#include "shell/show_setting.h"
#include "shell/window_operations_win.h"

// The parts the window routes to, all owned by the entry.
struct MainWindowParts {
  WindowOperations& m_rOperations;
  ListBoxView& m_rListBox;
  NumberedLog& m_rLog;
  CommandChannel& m_rChannel;
  ShowSettingStore& m_rShowSetting;
  CloseMutex& m_rCloseMutex;
};

class MainWindow final {
 public:
  MainWindow(HINSTANCE instance, const ServerNames& names, const MainWindowParts& parts);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The class registration's result is not needed: a failed one shows as a
  // failed creation.
  void RegisterWindowClass();
  // False when no window was made.
  bool Create();
  // Right after creation: shown without activation or hidden, by the setting.
  void ApplyInitialVisibility();

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Route(UINT message, WPARAM wParam, LPARAM lParam);

  LRESULT OnCreate();
  LRESULT OnSize();
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
  LRESULT OnTimer(WPARAM timerId);
  LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);

  HINSTANCE m_hInstance;
  const ServerNames& m_names;
  MainWindowParts m_parts;
  HWND m_hWnd = nullptr;
};
