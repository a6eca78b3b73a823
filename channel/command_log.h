// The numbered log shown in the main window's list box.
//
// NumberedLog is the CommandLog of the process: every message becomes the
// line "%d: %s" with a running number, the list keeps the newest 500 lines
// (other programs can add lines to the list box too: the oldest go until
// there is room), and while the window is shown each line is painted before
// LogLine returns (a line written just before a long gateway call is on
// screen during the call); a hidden log only stores its lines, and is painted
// whole when shown. The list box is reached through LogListView, so the
// numbering and the cap run on any host.
#pragma once

#include "channel/seam_command_log.h"
#include "platform/win32.h"

// What the log needs of a list: on Win32 LB_GETCOUNT, LB_DELETESTRING 0,
// LB_ADDSTRING, LB_RESETCONTENT and InvalidateRect + UpdateWindow. Repaint
// paints the list at once if it is on screen, and does nothing otherwise.
class LogListView {
 public:
  virtual int Count() = 0;
  // The count of lines left, or a negative number when nothing was deleted.
  virtual int DeleteFirst() = 0;
  virtual void Append(const WCHAR* line) = 0;
  virtual void Reset() = 0;
  virtual void Repaint() = 0;

 protected:
  ~LogListView() = default;
};

inline constexpr int kLogCapacity = 500;
// Both the formatted message and the numbered line, terminator included.
inline constexpr int kLogLineChars = 256;

class NumberedLog final : public CommandLog {
 public:
  explicit NumberedLog(LogListView& view) : m_view(view) {}

  // Numbers and stores one message; a numbered line that does not fit in
  // 255 characters is cut.
  void AppendMessage(const WCHAR* message) override;
  // "Clear Log": the next line is numbered 1 again. Logs nothing.
  void Clear();

  // The number of the last line written; not lowered when old lines drop out.
  int LastLineNumber() const { return m_nLine; }

 private:
  LogListView& m_view;
  int m_nLine = 0;
};
