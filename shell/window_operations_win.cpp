#include "shell/window_operations_win.h"

void WindowOperations::PostProcessCommand() { PostMessageW(m_hWnd, m_nProcessCommandMessage, 0, 0); }

void WindowOperations::SendCopyData(HWND target, const COPYDATASTRUCT& data) {
  SendMessageW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&data));
}

LRESULT WindowOperations::DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

bool WindowOperations::IsVisible() { return IsWindowVisible(m_hWnd) != FALSE; }

void WindowOperations::ShowNoActivate() { ShowWindow(m_hWnd, SW_SHOWNOACTIVATE); }

void WindowOperations::Hide() { ShowWindow(m_hWnd, SW_HIDE); }
