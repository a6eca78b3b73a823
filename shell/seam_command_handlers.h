// Seam: the three gateway commands as the dispatch calls them. Interface only.
#pragma once

class TolvData;

// Each handler is given the command's read-only stream at its start and
// answers through the ReplySender it was built with.
class CommandHandlers {
 public:
  virtual void DoBrowse(TolvData& stream) = 0;
  virtual void DoGetIPRanges(TolvData& stream) = 0;
  virtual void DoGetMessageRecipients(TolvData& stream) = 0;

 protected:
  ~CommandHandlers() = default;
};
