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
  kGood,    // the value is what the list box said
  kFailed,  // no answer: timed out, or the window went away
  kLied,    // an answer no list box gives (out of range, or past our room)
};

struct ListBoxLine {
  ListBoxAnswer m_eAnswer = ListBoxAnswer::kFailed;
  std::wstring m_sText;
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

  ListBoxReader();
  ~ListBoxReader();
  ListBoxReader(const ListBoxReader&) = delete;
  ListBoxReader& operator=(const ListBoxReader&) = delete;

  ListBoxCount Count(HWND listBox) const;
  ListBoxLine Line(HWND listBox, int index) const;

 private:
  wchar_t* m_pRoom = nullptr;  // kLineRoom + 1 committed characters, then the reserved tail
};

}  // namespace gwconsole
