// Seam: how the channel asks for a queued command to be handled later, on
// the process's one thread. Interface only.
#pragma once

class CommandPoster {
 public:
  // Posts the process-command message (wParam 0, lParam 0) to the own window.
  virtual void PostProcessCommand() = 0;

 protected:
  ~CommandPoster() = default;
};
