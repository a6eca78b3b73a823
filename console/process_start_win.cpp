/*
 * Starts a program through CreateProcessW and repeats the call only after ERROR_INTERNAL_ERROR.
 */
#include "console/process_start_win.h"

namespace gwconsole {

namespace {

// The first try counts too, so there are at most two pauses, 500 ms in all.
constexpr int kStartAttempts = 3;
constexpr DWORD kPauseBeforeRetryMs = 250;

}  // namespace

bool StartProcess(const std::wstring& exe, const std::wstring& commandLine, bool inheritHandles,
                  STARTUPINFOW& startup, PROCESS_INFORMATION& info, DWORD creationFlags) {
  for (int attempt = 1;; ++attempt) {
    std::wstring mutableLine = commandLine;  // CreateProcessW may write into it
    info = {};
    if (CreateProcessW(exe.c_str(), mutableLine.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE,
                       creationFlags, nullptr, nullptr, &startup, &info)) {
      return true;
    }
    // Returning before Sleep on the last attempt leaves CreateProcessW's error code for the
    // caller.
    if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == kStartAttempts) return false;
    Sleep(kPauseBeforeRetryMs);
  }
}

}  // namespace gwconsole
