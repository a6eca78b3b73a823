// The channel's poster on the system: the registered process-command message,
// posted to the own window. Windows target only.
#pragma once

#include "channel/attached_window.h"
#include "channel/seam_command_poster.h"
#include "platform/win32.h"

class WindowCommandPoster final : public CommandPoster {
 public:
  WindowCommandPoster(const AttachedWindow& window, UINT message) : m_window(window), m_nMessage(message) {}

  void PostProcessCommand() override;
  // The registered number it posts: the window hands that message to the channel.
  UINT Message() const { return m_nMessage; }

 private:
  const AttachedWindow& m_window;
  UINT m_nMessage;
};
