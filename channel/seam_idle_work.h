// Seam: what the process does on its main loop's tick besides turning the
// loop, when no command may be running. Interface only.
#pragma once

class IdleWork {
 public:
  // Called on the tick timer's message, every 100 ms; cheap.
  virtual void OnTick() = 0;

 protected:
  ~IdleWork() = default;
};
