#include "shell/window_operations_win.h"

void WindowOperations::PostProcessCommand() { PostMessageW(m_hWnd, m_nProcessCommandMessage, 0, 0); }

SendResult WindowOperations::SendCopyData(HWND target, const COPYDATASTRUCT& data, DWORD boundMs) {
  DWORD_PTR result = 0;
  // The system copies the payload when the send starts, so the caller may
  // free it as soon as this returns, whatever the outcome.
  if (SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&data),
                          SMTO_NORMAL, boundMs, &result) != 0) {
    return SendResult{SendOutcome::kDelivered, 0};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_TIMEOUT) return SendResult{SendOutcome::kNotConfirmed, error};
  return SendResult{SendOutcome::kFailed, error};
}

LRESULT WindowOperations::DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

bool WindowOperations::IsVisible() { return IsWindowVisible(m_hWnd) != FALSE; }

void WindowOperations::ShowNoActivate() { ShowWindow(m_hWnd, SW_SHOWNOACTIVATE); }

void WindowOperations::Hide() { ShowWindow(m_hWnd, SW_HIDE); }
