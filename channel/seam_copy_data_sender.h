// Seam: one WM_COPYDATA to another program's window, sent with a bound on the
// wait, reporting what became of it. Interface only.
#pragma once

#include "platform/win32.h"

enum class SendOutcome {
  kDelivered,     // the target's window procedure handled it within the bound
  kNotConfirmed,  // the bound passed first (or the system gave up on a hung target); it may still have arrived
  kFailed,        // the system refused the send: the target window is gone (m_nError says why)
};

struct SendResult {
  SendOutcome m_eOutcome;
  DWORD m_nError;  // the system's error code when not delivered, else 0
};

// How long a send keeps trying for a target the system calls hung.
enum class HungTarget {
  kWaitTheBound,  // a console merely busy for a few seconds still gets the reply
  kGiveUp,        // a target that has not taken the last reply: fail at once
};

class CopyDataSender {
 public:
  // Sends WM_COPYDATA to target, wParam the own window, and waits at most
  // boundMs for the target to handle it. Messages sent to our own windows are
  // handled while it waits.
  virtual SendResult SendCopyData(HWND target, const COPYDATASTRUCT& data, DWORD boundMs, HungTarget hung) = 0;

 protected:
  ~CopyDataSender() = default;
};
