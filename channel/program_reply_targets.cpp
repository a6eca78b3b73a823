#include "channel/program_reply_targets.h"

#include <algorithm>

void ProgramReplyTargets::Note(DWORD program, HWND window) {
  ++m_nNotes;
  for (Target& target : m_vTargets) {
    if (target.m_nProgram == program) {
      target.m_hWindow = window;
      target.m_nNoted = m_nNotes;
      return;
    }
  }
  if (m_vTargets.size() < kMostPrograms) {
    m_vTargets.push_back(Target{program, window, m_nNotes});
    return;
  }
  const auto oldest = std::min_element(m_vTargets.begin(), m_vTargets.end(),
                                       [](const Target& a, const Target& b) { return a.m_nNoted < b.m_nNoted; });
  *oldest = Target{program, window, m_nNotes};
}

HWND ProgramReplyTargets::TargetOf(DWORD program) const {
  for (const Target& target : m_vTargets) {
    if (target.m_nProgram == program) return target.m_hWindow;
  }
  return nullptr;
}
