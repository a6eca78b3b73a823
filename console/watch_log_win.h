// gwconsole watch-log SERVER: follows the log of a running process, started
// by any console, found by its server name, and writes each new line with
// the local time it was seen (console/log_follower.h decides what is new).
//
// It attaches only when exactly one window of the class TOLVGWCOMMS:<server>
// exists (waiting up to the timeout for one), says which process it follows
// (id and image path), and reads the list box with the same bounded reads as
// the rest of gwconsole (console/list_box_reader_win.h). It ends when the
// process ends, its window goes, the window lies, or on Ctrl+C, and says
// which.
#pragma once

#include <functional>
#include <string>

#include "platform/win32.h"

namespace gwconsole {

struct WatchLogSettings {
  std::wstring m_sServer;
  std::wstring m_sOutPath;  // empty: standard output
  DWORD m_nTimeoutMs = 10000;
  bool m_bJson = false;
};

// Runs until the end; the exit code (console/exit_codes.h). `diagnostic`
// takes the readable and the JSON form of each line for standard error.
int WatchLog(const WatchLogSettings& settings,
             const std::function<void(const std::string& text, const std::string& json)>& diagnostic);

}  // namespace gwconsole
