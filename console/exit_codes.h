// gwconsole's exit codes: one table, which `--help` prints and docs/GWCONSOLE.md
// and the shipped INSTALL.txt show (tests hold both to `--help`).
#pragma once

#include <vector>

namespace gwconsole {

enum ExitCode : int {
  kExitOk = 0,
  kExitScriptFailed = 1,
  kExitBadArguments = 2,
  kExitNoProcess = 3,
  kExitAgentUnusable = 4,
  kExitMutexNotOpened = 5,
  kExitWindowLied = 6,
  kExitProcessKilled = 7,
  kExitScriptInvalid = 8,
  kExitTimedOut = 9,
  kExitFailureReply = 10,
  kExitNotOneWindow = 11,
  kExitAgentQueriesFail = 12,
  kExitProcessEnded = 13,
  kExitOutputFailed = 14,
  kExitStoppedByCtrlC = 130,
};

struct ExitCodeMeaning {
  ExitCode m_eCode;
  const char* m_sMeaning;  // one line
};

inline const std::vector<ExitCodeMeaning>& ExitCodeTable() {
  static const std::vector<ExitCodeMeaning> table = {
      {kExitOk,
       "the script ran without an error or a failure reply; check-agent: the build judged can create every query object, and each query it ran succeeded; check-settings: the agent's data file reads; watch-log: followed to the end or stopped by Ctrl+C"},
      {kExitScriptFailed, "a script line failed while it ran (the script stopped there)"},
      {kExitBadArguments, "bad arguments (the message names the bad one)"},
      {kExitNoProcess, "the process did not come up (close mutex, start, or no window of its own)"},
      {kExitAgentUnusable, "check-agent: the build judged cannot create every query object"},
      {kExitMutexNotOpened, "the process did not open the close mutex (it said so, or said nothing in time)"},
      {kExitWindowLied, "the process's window gave an answer no list box gives (a window that lies)"},
      {kExitProcessKilled, "the process did not end when let go and was terminated"},
      {kExitScriptInvalid, "the script has an error (checked before the process starts; nothing ran)"},
      {kExitTimedOut, "a wait ran out (wait-replies, wait-exit; the script stopped there)"},
      {kExitFailureReply, "the process sent a failure reply (code 6); --failure-replies-ok makes that 0"},
      {kExitNotOneWindow, "watch-log: no window of the server's class, or more than one (none is followed)"},
      {kExitAgentQueriesFail,
       "check-settings: the agent's data file is missing, unreadable, too large or malformed; check-agent: a query object was created but its call failed (the HRESULT is printed)"},
      {kExitProcessEnded,
       "the process ended before the script was done with it (a send, a log read or a wait found it gone; how it ended is said)"},
      {kExitOutputFailed,
       "the output could not be written (standard output, or watch-log's --out: a closed pipe, a full disk); gwconsole stopped there"},
      {kExitStoppedByCtrlC, "Ctrl+C stopped the script (the process was let go as after a failure)"},
  };
  return table;
}

}  // namespace gwconsole
