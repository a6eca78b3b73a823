// Seam: one WM_COPYDATA to another program's window, sent with a bound on the
// wait, reporting what became of it. Interface only.
#pragma once

#include "platform/win32.h"

enum class SendOutcome {
  kDelivered,     // the target's window procedure handled it within the bound
  kNotConfirmed,  // the bound passed first; it may still have arrived
  kFailed,        // the system refused the send (m_nError says why)
};

struct SendResult {
  SendOutcome m_eOutcome;
  DWORD m_nError;  // the system's error code when not delivered, else 0
};

class CopyDataSender {
 public:
  // Sends WM_COPYDATA to target, wParam the own window, and waits at most
  // boundMs for the target to handle it. Messages sent to our own windows are
  // handled while it waits.
  virtual SendResult SendCopyData(HWND target, const COPYDATASTRUCT& data, DWORD boundMs) = 0;

 protected:
  ~CopyDataSender() = default;
};
