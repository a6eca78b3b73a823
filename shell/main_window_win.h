// The main window of TolvGWComms.exe: a hidden top-level window whose list
// box shows the log, whose class name the console finds us by, and which
// receives the console's commands. Windows target only.
//
// The window procedure only routes; the work is in the channel, the log and
// the visibility poll, which are plain C++ over the seams implemented here.
#pragma once

#include "platform/unique_owner_win.h"
#include "platform/win32.h"
#include "shell/command_channel.h"
#include "shell/command_log.h"
#include "shell/server_names.h"
#include "shell/show_setting.h"

class ListBoxView final : public LogListView {
 public:
  void Attach(HWND listBox) { m_hListBox = listBox; }
  HWND Handle() const { return m_hListBox; }

  int Count() override;
  void DeleteFirst() override;
  void Append(const WCHAR* line) override;
  void Reset() override;
  void Repaint() override;

 private:
  HWND m_hListBox = nullptr;
};

class RegistryShowSetting final : public ShowSettingStore {
 public:
  bool QueryValue(BYTE* buffer, DWORD& size) override;
};

class MainWindow final : public ChannelWindow, public VisibleWindow {
 public:
  MainWindow(HINSTANCE instance, const ServerNames& names, CommandQueue& queue,
             UINT processCommandMessage);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  CommandChannel& Channel() { return m_channel; }
  CommandLog& Log() { return m_log; }

  // The class registration's result is not needed: a failed one shows as a
  // failed creation.
  void RegisterWindowClass();
  // False when no window was made.
  bool Create();
  // Right after creation: shown without activation or hidden, by the setting.
  void ApplyInitialVisibility();

  // Null when the close mutex could not be opened.
  HANDLE CloseMutex() const { return m_closeMutex.get(); }

  // ChannelWindow
  void PostProcessCommand() override;
  void SendCopyData(HWND target, const COPYDATASTRUCT& data) override;
  LRESULT DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) override;
  UINT ProcessCommandMessage() const override { return m_nProcessCommandMessage; }
  HWND OwnWindow() const override { return m_hWnd; }

  // VisibleWindow
  bool IsVisible() override;
  void ShowNoActivate() override;
  void Hide() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Route(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  LRESULT OnCreate(HWND hwnd);
  LRESULT OnSize();
  LRESULT OnCommand(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnTimer(WPARAM timerId);
  LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);

  HINSTANCE m_hInstance;
  const ServerNames& m_names;
  UINT m_nProcessCommandMessage;
  HWND m_hWnd = nullptr;
  ListBoxView m_listBox;
  NumberedLog m_log;
  CommandChannel m_channel;
  RegistryShowSetting m_showSetting;
  UniqueHandle m_closeMutex;
};
