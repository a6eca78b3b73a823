#include "shell/copy_data_sender_win.h"

SendResult WindowCopyDataSender::SendCopyData(HWND target, const COPYDATASTRUCT& data, DWORD boundMs,
                                              HungTarget hung) {
  DWORD_PTR result = 0;
  const UINT flags = hung == HungTarget::kGiveUp ? SMTO_NORMAL | SMTO_ABORTIFHUNG : SMTO_NORMAL;
  // The system copies the payload when the send starts, so the caller may
  // free it as soon as this returns, whatever the outcome.
  if (SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(m_window.Handle()),
                          reinterpret_cast<LPARAM>(&data), flags, boundMs, &result) != 0) {
    return SendResult{SendOutcome::kDelivered, 0};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_TIMEOUT) return SendResult{SendOutcome::kNotConfirmed, error};
  // Giving up on a hung target is not said the same way by every system: a
  // window that still exists did not take the reply, it did not refuse it.
  if (hung == HungTarget::kGiveUp && IsWindow(target) != FALSE)
    return SendResult{SendOutcome::kNotConfirmed, error};
  return SendResult{SendOutcome::kFailed, error};
}
