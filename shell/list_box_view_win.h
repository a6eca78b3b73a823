// The log's list box: the LogListView of the process. Windows target only.
#pragma once

#include "channel/attached_window.h"
#include "channel/command_log.h"
#include "platform/win32.h"

// Exists before the window; the list box is attached when the main window
// creates it (WM_CREATE), before the first line is logged.
class ListBoxView final : public LogListView {
 public:
  void Attach(HWND listBox) { m_listBox.Attach(listBox); }
  HWND Handle() const { return m_listBox.Handle(); }

  int Count() override;
  int DeleteFirst() override;
  void Append(const WCHAR* line) override;
  void Reset() override;
  // InvalidateRect with erasure, then UpdateWindow; nothing while the list
  // box or the main window is hidden.
  void Repaint() override;

 private:
  AttachedWindow m_listBox;
};
