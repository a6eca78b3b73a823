// Whose window a handle names, asked of the system. Windows target only.
#pragma once

#include "channel/seam_window_ownership.h"
#include "platform/win32.h"

class ProcessWindowOwnership final : public WindowOwnership {
 public:
  // By the process id that owns the window: every window of this process
  // (the main window, its list box, any the system made for it) is ours.
  DWORD OtherProgramOf(HWND window) const override;
};
