#include "channel/unconfirmed_windows.h"

#include <algorithm>

void UnconfirmedWindows::Add(HWND window) {
  if (Contains(window)) return;
  if (m_vWindows.size() == kMostWindows) m_vWindows.erase(m_vWindows.begin());
  m_vWindows.push_back(window);
}

void UnconfirmedWindows::Remove(HWND window) {
  m_vWindows.erase(std::remove(m_vWindows.begin(), m_vWindows.end(), window), m_vWindows.end());
}

bool UnconfirmedWindows::Contains(HWND window) const {
  return std::find(m_vWindows.begin(), m_vWindows.end(), window) != m_vWindows.end();
}
