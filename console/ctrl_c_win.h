// Ctrl+C (or Ctrl+Break, or the console window closing) as an event that
// gwconsole's waits can include, for as long as this object lives.
//
// The console's handler runs on a thread of the system's; the event is the
// one piece of state it reaches. One object at a time in the process, as
// there is one console.
#pragma once

#include "platform/unique_owner_win.h"
#include "platform/win32.h"

namespace gwconsole {

class CtrlCStop {
 public:
  CtrlCStop();
  ~CtrlCStop();
  CtrlCStop(const CtrlCStop&) = delete;
  CtrlCStop& operator=(const CtrlCStop&) = delete;

  // Set once Ctrl+C was pressed; stays set.
  HANDLE Event() const { return m_hEvent.Get(); }
  bool Pressed() const;

 private:
  UniqueHandle m_hEvent;
};

}  // namespace gwconsole
