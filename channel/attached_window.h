// A window handle that the parts are built without: the window procedure
// attaches it once the system has made the window (the main window at
// WM_NCCREATE, its list box at WM_CREATE). Every use checks that it was
// attached: a use before is a fault of ours, not an input.
#pragma once

#include "platform/fail_stop.h"
#include "platform/win32.h"

class AttachedWindow {
 public:
  AttachedWindow() = default;
  AttachedWindow(const AttachedWindow&) = delete;
  AttachedWindow& operator=(const AttachedWindow&) = delete;

  // Once. A null handle is taken as the system gave it: a list box that
  // could not be made is used as the null window it is.
  void Attach(HWND window) {
    TOLV_REQUIRE(!m_bAttached);
    m_hWnd = window;
    m_bAttached = true;
  }
  bool IsAttached() const { return m_bAttached; }
  HWND Handle() const {
    TOLV_REQUIRE(m_bAttached);
    return m_hWnd;
  }

 private:
  HWND m_hWnd = nullptr;
  bool m_bAttached = false;
};
