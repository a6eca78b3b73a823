// The main loop's decisions, apart from the window system: it leaves only on
// the quit message or a close mutex that the console let go of, and it rides
// out messages that the system could not hand over.
#pragma once

#include "channel/command_channel.h"
#include "platform/win32.h"

// What the loop needs of the thread's message queue and the close mutex. On
// Win32: GetMessageW, TranslateMessage + DispatchMessageW, WaitForSingleObject
// with timeout 0, MsgWaitForMultipleObjects and GetLastError.
class MessageSource {
 public:
  enum class Retrieval { kMessage, kQuit, kFailed };

  // Waits for the next message of the thread. On kFailed nothing was
  // retrieved and the previous message is still the one held.
  virtual Retrieval Retrieve() = 0;
  // Translates and dispatches the message that Retrieve last returned.
  virtual void DispatchRetrieved() = 0;
  // True when the console released or abandoned the close mutex.
  virtual bool CloseMutexLetGo() = 0;
  // After a failed retrieval: waits until new input arrives or the close
  // mutex is let go (true), so a run of failures does not spin.
  virtual bool WaitForInputOrLetGo() = 0;
  // Why the last retrieval failed.
  virtual DWORD LastError() = 0;

 protected:
  ~MessageSource() = default;
};

// Runs until the quit message or the close mutex is let go. A failed
// retrieval dispatches nothing; the first of a run of them is logged.
void RunMessageLoop(MessageSource& source, CommandLog& log);
