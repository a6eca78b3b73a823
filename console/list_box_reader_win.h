// Reading the lines of a list box that another process owns, so that no
// answer of that process can write past our memory.
//
// LB_GETTEXT carries no buffer size. Across processes the system sizes the
// owner's buffer by the owner's own LB_GETTEXTLEN, asked at that moment, and
// copies back as many characters as LB_GETTEXT then says: a window that tells
// us 5 and the system 60,000 would write 60,000 characters into a buffer we
// sized for 5. So each line is read into one region of our own: room for any
// honest line, committed, followed by address space that is reserved but
// never committed. A copy that runs past the room meets that space and the
// system fails the send instead of writing into anything else of ours.
#pragma once

#include <optional>
#include <string>

#include "platform/win32.h"

namespace gwconsole {

enum class ListBoxAnswer {
  kGood,     // the value is what the list box said
  kFailed,   // no answer: timed out, or the window went away
  kLied,     // an answer no list box gives (out of range, or past our room)
  kForeign,  // a line longer than any the process writes: someone else's
};

struct ListBoxLine {
  ListBoxAnswer m_eAnswer = ListBoxAnswer::kFailed;
  std::wstring m_sText;
  std::size_t m_nLength = 0;  // kForeign: the length the list box gave
};

struct ListBoxCount {
  ListBoxAnswer m_eAnswer = ListBoxAnswer::kFailed;
  int m_nCount = 0;
};

class ListBoxReader {
 public:
  // The most lines a log can hold that we read (the process keeps 500), and
  // the longest line (the process cuts its lines far shorter).
  static constexpr int kMaxLines = 100000;
  static constexpr std::size_t kLineRoom = 32768;
  // The longest line the process writes (it cuts its numbered lines to 255
  // characters): a longer one was added by another program, and is neither
  // read nor taken for the process's.
  static constexpr std::size_t kLongestProcessLine = 255;
  // Each send's bound: a process busy in a gateway call does not answer
  // meanwhile.
  static constexpr DWORD kSendTimeoutMs = 10000;

  ListBoxReader();
  ~ListBoxReader();
  ListBoxReader(const ListBoxReader&) = delete;
  ListBoxReader& operator=(const ListBoxReader&) = delete;

  ListBoxCount Count(HWND listBox) const;
  ListBoxLine Line(HWND listBox, int index) const;
  // A shorter bound for each send from now on (0 is taken as 1 ms), for a
  // reader that must stop within a total time.
  void SetSendTimeout(DWORD ms) { m_nSendTimeoutMs = ms == 0 ? 1 : ms; }

 private:
  DWORD m_nSendTimeoutMs = kSendTimeoutMs;
  wchar_t* m_pRoom = nullptr;  // kLineRoom + 1 committed characters, then the reserved tail
};

// The control identifier of the process's log list box (it makes the list
// box with none: 0).
inline constexpr int kLogListBoxId = 0;

// The LISTBOX child of `parent` with this control identifier that process
// `ownerPid` owns; null without one. Never simply the first in z-order:
// another program can add list boxes to any window.
HWND FindOwnedListBox(HWND parent, DWORD ownerPid, int controlId);

}  // namespace gwconsole
