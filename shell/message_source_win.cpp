#include "shell/message_source_win.h"

namespace {

// A wait that fails at once would turn a run of failures into a spin.
constexpr DWORD kPauseAfterFailedWaitMs = 50;

bool IsLetGo(DWORD wait) { return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED; }

}  // namespace

MessageSource::Retrieval ThreadMessageSource::Retrieve() {
  const BOOL result = GetMessageW(&m_msg, nullptr, 0, 0);
  if (result == 0) return Retrieval::kQuit;
  if (result == -1) {
    m_nLastError = GetLastError();
    return Retrieval::kFailed;
  }
  return Retrieval::kMessage;
}

void ThreadMessageSource::DispatchRetrieved() {
  TranslateMessage(&m_msg);
  DispatchMessageW(&m_msg);
}

bool ThreadMessageSource::CloseMutexLetGo() {
  // Without a handle this fails every time, and only the window ends us.
  return IsLetGo(WaitForSingleObject(m_hCloseMutex, 0));
}

bool ThreadMessageSource::WaitForInputOrLetGo() {
  // Only input that arrives after the failed GetMessageW ends the wait, so a
  // message the system keeps failing to hand over does not wake us again.
  const DWORD handles = m_hCloseMutex != nullptr ? 1 : 0;
  const DWORD wait = MsgWaitForMultipleObjects(handles, &m_hCloseMutex, FALSE, INFINITE, QS_ALLINPUT);
  if (wait == WAIT_FAILED) {
    Sleep(kPauseAfterFailedWaitMs);
    return false;
  }
  // A mutex that the wait acquired is ours now, as after the loop's own poll.
  return handles == 1 && (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED_0);
}
