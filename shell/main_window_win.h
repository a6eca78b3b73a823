// The main window of TolvGWComms.exe: a hidden top-level window whose list
// box shows the log, whose class name the console finds us by, and which
// receives the console's commands. Windows target only.
//
// Only window things live here: the class registration, the creation, and
// one handler per message, each handing the message to the part built for
// it. Every part is built by the entry and handed over at construction; the
// entry also decides what happens once the window exists.
#pragma once

#include "channel/attached_window.h"
#include "channel/command_channel.h"
#include "channel/command_log.h"
#include "channel/seam_idle_work.h"
#include "channel/server_names.h"
#include "channel/show_setting.h"
#include "platform/win32.h"
#include "shell/command_poster_win.h"
#include "shell/list_box_view_win.h"

// The parts the window routes to, all owned by the entry. The two windows
// are attached by the window procedure: the own window at WM_NCCREATE, the
// list box at WM_CREATE.
struct MainWindowParts {
  AttachedWindow& m_ownWindow;
  ListBoxView& m_listBox;
  // The process-command message is the one this poster posts.
  const WindowCommandPoster& m_poster;
  NumberedLog& m_log;
  CommandChannel& m_channel;
  ShowSettingStore& m_showSetting;
  VisibleWindow& m_visibility;
  // What the tick timer also runs (the C heap's idle release).
  IdleWork& m_idle;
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
