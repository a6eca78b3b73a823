#include "shell/copy_data_sender_win.h"

SendResult WindowCopyDataSender::SendCopyData(HWND target, const COPYDATASTRUCT& data, DWORD boundMs) {
  DWORD_PTR result = 0;
  // The system copies the payload when the send starts, so the caller may
  // free it as soon as this returns, whatever the outcome.
  if (SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(m_window.Handle()),
                          reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, boundMs, &result) != 0) {
    return SendResult{SendOutcome::kDelivered, 0};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_TIMEOUT) return SendResult{SendOutcome::kNotConfirmed, error};
  return SendResult{SendOutcome::kFailed, error};
}
