// Seam: whose window a handle names. Interface only.
#pragma once

#include "platform/win32.h"

class WindowOwnership {
 public:
  // True only for a window that exists now and belongs to another process:
  // false for null, for a handle that names no window, and for every window
  // of this process.
  virtual bool IsAnotherProgramsWindow(HWND window) const = 0;

 protected:
  ~WindowOwnership() = default;
};
