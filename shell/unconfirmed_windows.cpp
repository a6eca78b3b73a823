#include "shell/unconfirmed_windows.h"

#include <algorithm>

void UnconfirmedWindows::Add(HWND window) {
  if (Contains(window)) return;
  if (m_windows.size() == kMostWindows) m_windows.erase(m_windows.begin());
  m_windows.push_back(window);
}

void UnconfirmedWindows::Remove(HWND window) {
  m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
}

bool UnconfirmedWindows::Contains(HWND window) const {
  return std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end();
}
