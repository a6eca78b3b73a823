// gwconsole watch-log SERVER: follows the log of a running process, started
// by any console, found by its server name, and writes each new line with
// the local time it was seen (console/log_follower.h decides what is new).
//
// It attaches when exactly one window of the class TOLVGWCOMMS:<server>
// exists, or to the window of the process --pid names (waiting up to the
// timeout), says which process it follows (id and image path) on standard
// error and in a header that starts its output (noting a program that is
// not TolvGWComms.exe), and reads the list box with the same bounded reads
// as the rest of gwconsole (console/list_box_reader_win.h), each poll within
// a total bound so that Ctrl+C is heard within about a second. It ends when
// the process ends, its window goes, the window lies, the output cannot be
// written, or on Ctrl+C, and says which, on standard error and in a trailer
// with the last line seen. Its output is opened only once there is a
// window to follow.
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
  DWORD m_nPid = 0;  // 0: the only window of the class
};

// Runs until the end; the exit code (console/exit_codes.h). `diagnostic`
// takes the readable and the JSON form of each line for standard error.
int WatchLog(const WatchLogSettings& settings,
             const std::function<void(const std::string& text, const std::string& json)>& diagnostic);

}  // namespace gwconsole
