#include "shell/window_ownership_win.h"

DWORD ProcessWindowOwnership::OtherProgramOf(HWND window) const {
  if (window == nullptr || IsWindow(window) == FALSE) return 0;
  DWORD owner = 0;
  if (GetWindowThreadProcessId(window, &owner) == 0) return 0;  // gone since IsWindow
  return owner == GetCurrentProcessId() ? 0 : owner;
}
