// The visibility poll's window on the system: show without activation, hide.
// Windows target only.
#pragma once

#include "channel/attached_window.h"
#include "channel/show_setting.h"
#include "platform/win32.h"

class WindowVisibility final : public VisibleWindow {
 public:
  explicit WindowVisibility(const AttachedWindow& window) : m_window(window) {}

  bool IsVisible() override;
  void ShowNoActivate() override;
  void Hide() override;

 private:
  const AttachedWindow& m_window;
};
