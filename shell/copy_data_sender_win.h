// The replies' sender on the system: one WM_COPYDATA from the own window,
// with a bound on the wait. Windows target only.
#pragma once

#include "channel/attached_window.h"
#include "channel/seam_copy_data_sender.h"
#include "platform/win32.h"

class WindowCopyDataSender final : public CopyDataSender {
 public:
  explicit WindowCopyDataSender(const AttachedWindow& window) : m_window(window) {}

  // SendMessageTimeoutW. SMTO_ABORTIFHUNG only for HungTarget::kGiveUp: it
  // fails every send at once to a console that has not pumped for a few
  // seconds, however briefly it is busy, so it is kept for a target that has
  // already let a reply's bound pass.
  SendResult SendCopyData(HWND target, const COPYDATASTRUCT& data, DWORD boundMs, HungTarget hung) override;

 private:
  const AttachedWindow& m_window;
};
