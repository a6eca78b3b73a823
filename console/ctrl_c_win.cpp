#include "console/ctrl_c_win.h"

namespace gwconsole {

namespace {

HANDLE g_stopEvent = nullptr;  // the event of the living CtrlCStop

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    if (g_stopEvent != nullptr) SetEvent(g_stopEvent);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

CtrlCStop::CtrlCStop() : m_hEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  g_stopEvent = m_hEvent.Get();
  // A start with Ctrl+C turned off (a new process group, or inherited) would
  // leave only Ctrl+Break: the operator is told Ctrl+C.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

CtrlCStop::~CtrlCStop() {
  SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
  g_stopEvent = nullptr;
}

bool CtrlCStop::Pressed() const { return m_hEvent && WaitForSingleObject(m_hEvent.Get(), 0) == WAIT_OBJECT_0; }

}  // namespace gwconsole
