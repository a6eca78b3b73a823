#include "channel/message_loop.h"

void RunMessageLoop(MessageSource& source, CommandLog& log) {
  bool failing = false;
  for (;;) {
    const MessageSource::Retrieval retrieval = source.Retrieve();
    if (retrieval == MessageSource::Retrieval::kQuit) return;
    if (retrieval == MessageSource::Retrieval::kMessage) {
      failing = false;
      source.DispatchRetrieved();
      if (source.CloseMutexLetGo()) return;
      continue;
    }
    // The system dropped a message it could not hand over (under Wine, a
    // WM_COPYDATA too large to copy); the sender's send has failed, and the
    // message held is the previous one, which must not run twice.
    if (!failing) {
      log.LogLine(TOLV_W("Error retrieving message %d"), static_cast<int>(source.LastError()));
      failing = true;
    }
    if (source.CloseMutexLetGo()) return;
    if (source.WaitForInputOrLetGo()) return;
  }
}
