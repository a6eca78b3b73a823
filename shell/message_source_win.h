// The thread's message queue and the close mutex, as the main loop sees them.
#pragma once

#include "channel/message_loop.h"
#include "platform/win32.h"

class ThreadMessageSource final : public MessageSource {
 public:
  // closeMutex may be null (it could not be opened): then it is never let go.
  explicit ThreadMessageSource(HANDLE closeMutex) : m_hCloseMutex(closeMutex) {}

  Retrieval Retrieve() override;
  void DispatchRetrieved() override;
  bool CloseMutexLetGo() override;
  bool WaitForInputOrLetGo() override;
  DWORD LastError() override { return m_nLastError; }

  // The wParam of the last message retrieved: after the quit message, its code.
  int LastWParam() const { return static_cast<int>(m_msg.wParam); }

 private:
  HANDLE m_hCloseMutex;
  MSG m_msg{};
  DWORD m_nLastError = 0;
};
