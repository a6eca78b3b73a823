// The windows that let a reply's bound pass and have not taken a reply
// since: their further replies are not waited for the whole bound again.
#pragma once

#include <vector>

#include "platform/win32.h"

class UnconfirmedWindows {
 public:
  // More than ever stop answering at once; past it the oldest is forgotten
  // and costs one whole bound again.
  static constexpr std::size_t kMostWindows = 64;

  void Add(HWND window);
  void Remove(HWND window);
  bool Contains(HWND window) const;

 private:
  std::vector<HWND> m_vWindows;  // oldest first
};
