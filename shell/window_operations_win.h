// What the channel, the replies and the visibility poll ask of the main
// window, in one small class of its own, so that a command's path never
// calls back into the window's message handling. Windows target only.
#pragma once

#include "platform/win32.h"
#include "shell/command_channel.h"
#include "shell/show_setting.h"

class WindowOperations final : public ChannelWindow, public CopyDataSender, public VisibleWindow {
 public:
  explicit WindowOperations(UINT processCommandMessage) : m_nProcessCommandMessage(processCommandMessage) {}
  WindowOperations(const WindowOperations&) = delete;
  WindowOperations& operator=(const WindowOperations&) = delete;

  // The main window, from the first message it receives.
  void Attach(HWND window) { m_hWnd = window; }

  // ChannelWindow
  void PostProcessCommand() override;
  LRESULT DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) override;
  UINT ProcessCommandMessage() const override { return m_nProcessCommandMessage; }

  // CopyDataSender: SendMessageTimeoutW without SMTO_ABORTIFHUNG, which
  // would fail every send at once to a console that has not pumped for a
  // few seconds, however briefly it is busy.
  SendResult SendCopyData(HWND target, const COPYDATASTRUCT& data, DWORD boundMs) override;

  // VisibleWindow
  bool IsVisible() override;
  void ShowNoActivate() override;
  void Hide() override;

 private:
  UINT m_nProcessCommandMessage;
  HWND m_hWnd = nullptr;
};
