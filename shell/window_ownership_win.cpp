#include "shell/window_ownership_win.h"

bool ProcessWindowOwnership::IsAnotherProgramsWindow(HWND window) const {
  if (window == nullptr || IsWindow(window) == FALSE) return false;
  DWORD owner = 0;
  if (GetWindowThreadProcessId(window, &owner) == 0) return false;  // gone since IsWindow
  return owner != 0 && owner != GetCurrentProcessId();
}
