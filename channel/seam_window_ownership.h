// Seam: whose window a handle names. Interface only.
#pragma once

#include "platform/win32.h"

class WindowOwnership {
 public:
  // The process id of the other program that owns the window, if it exists
  // now: 0 for null, for a handle that names no window, and for every window
  // of this process.
  virtual DWORD OtherProgramOf(HWND window) const = 0;

 protected:
  ~WindowOwnership() = default;
};
