// Where each program wants its replies: the latest of its windows that sent
// the process a WM_COPYDATA. Another program's messages never change it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32.h"

class ProgramReplyTargets {
 public:
  // Far more programs than ever talk to one process at once. Past it, the
  // program heard from longest ago is forgotten; its queued commands are
  // then answered to the window each was sent from.
  static constexpr std::size_t kMostPrograms = 256;

  // program is a process id, never 0.
  void Note(DWORD program, HWND window);
  // Null for a program not (or no longer) noted.
  HWND TargetOf(DWORD program) const;

 private:
  struct Target {
    DWORD m_nProgram;
    HWND m_hWindow;
    std::uint64_t m_nNoted;  // when, in notes
  };
  std::vector<Target> m_vTargets;
  std::uint64_t m_nNotes = 0;
};
