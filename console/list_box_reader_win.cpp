#include "console/list_box_reader_win.h"

namespace gwconsole {

namespace {

// Behind the room: a copy runs forward, so it meets this first; it is large
// so that a copy that writes its end first still lands in it.
constexpr SIZE_T kReservedTailBytes = SIZE_T{64} << 20;

constexpr SIZE_T RoomBytes() {
  const SIZE_T bytes = (ListBoxReader::kLineRoom + 1) * sizeof(wchar_t);
  constexpr SIZE_T kPage = 65536;  // the allocation granularity: whole pages on every build
  return (bytes + kPage - 1) / kPage * kPage;
}

// What the send gave, and whether it failed for want of an answer (time, a
// window gone) rather than for an answer that did not fit.
struct Sent {
  bool m_bAnswered = false;
  bool m_bNoAnswer = false;
  LRESULT m_nValue = 0;
};

Sent SendTimed(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
  Sent sent;
  DWORD_PTR value = 0;
  SetLastError(ERROR_SUCCESS);
  if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &value) != 0) {
    sent.m_bAnswered = true;
    sent.m_nValue = static_cast<LRESULT>(value);
    return sent;
  }
  const DWORD error = GetLastError();
  sent.m_bNoAnswer = error == ERROR_TIMEOUT || error == ERROR_INVALID_WINDOW_HANDLE || IsWindow(window) == 0;
  return sent;
}

}  // namespace

ListBoxReader::ListBoxReader() {
  void* region = VirtualAlloc(nullptr, RoomBytes() + kReservedTailBytes, MEM_RESERVE, PAGE_NOACCESS);
  if (region != nullptr && VirtualAlloc(region, RoomBytes(), MEM_COMMIT, PAGE_READWRITE) != nullptr) {
    m_pRoom = static_cast<wchar_t*>(region);
  } else if (region != nullptr) {
    VirtualFree(region, 0, MEM_RELEASE);
  }
}

ListBoxReader::~ListBoxReader() {
  if (m_pRoom != nullptr) VirtualFree(m_pRoom, 0, MEM_RELEASE);
}

ListBoxCount ListBoxReader::Count(HWND listBox) const {
  ListBoxCount count;
  if (listBox == nullptr) return count;
  const Sent sent = SendTimed(listBox, LB_GETCOUNT, 0, 0, m_nSendTimeoutMs);
  if (!sent.m_bAnswered) return count;
  if (sent.m_nValue < 0 || sent.m_nValue > kMaxLines) {
    count.m_eAnswer = ListBoxAnswer::kLied;
    return count;
  }
  count.m_eAnswer = ListBoxAnswer::kGood;
  count.m_nCount = static_cast<int>(sent.m_nValue);
  return count;
}

ListBoxLine ListBoxReader::Line(HWND listBox, int index) const {
  ListBoxLine line;
  if (listBox == nullptr || m_pRoom == nullptr) return line;
  const Sent length = SendTimed(listBox, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0, m_nSendTimeoutMs);
  if (!length.m_bAnswered || length.m_nValue == LB_ERR) return line;  // gone meanwhile: no answer
  if (length.m_nValue < 0) {
    line.m_eAnswer = ListBoxAnswer::kLied;
    return line;
  }
  if (static_cast<std::size_t>(length.m_nValue) > kLongestProcessLine) {
    // Not read at all: its text is not the process's, whatever it says.
    line.m_eAnswer = ListBoxAnswer::kForeign;
    line.m_nLength = static_cast<std::size_t>(length.m_nValue);
    return line;
  }
  // The line at `index` may change between the two sends while the process
  // logs (the oldest line goes): any honest line still fits the room.
  const Sent text = SendTimed(listBox, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(m_pRoom),
                              m_nSendTimeoutMs);
  if (!text.m_bAnswered) {
    // A copy that ran into the reserved tail fails the send with the window
    // still there and no time out.
    if (!text.m_bNoAnswer) line.m_eAnswer = ListBoxAnswer::kLied;
    return line;
  }
  if (text.m_nValue == LB_ERR) return line;
  if (text.m_nValue < 0 || static_cast<std::size_t>(text.m_nValue) > kLineRoom) {
    line.m_eAnswer = ListBoxAnswer::kLied;
    return line;
  }
  if (static_cast<std::size_t>(text.m_nValue) > kLongestProcessLine) {
    // The line at the index changed between the sends: another one's.
    line.m_eAnswer = ListBoxAnswer::kForeign;
    line.m_nLength = static_cast<std::size_t>(text.m_nValue);
    return line;
  }
  line.m_eAnswer = ListBoxAnswer::kGood;
  line.m_sText.assign(m_pRoom, static_cast<std::size_t>(text.m_nValue));
  return line;
}

HWND FindOwnedListBox(HWND parent, DWORD ownerPid, int controlId) {
  if (parent == nullptr || ownerPid == 0) return nullptr;
  HWND listBox = nullptr;
  // Bounded: the other program may add many.
  for (int looked = 0; looked < 256; ++looked) {
    listBox = FindWindowExW(parent, listBox, L"LISTBOX", nullptr);
    if (listBox == nullptr) return nullptr;
    DWORD owner = 0;
    if (GetWindowThreadProcessId(listBox, &owner) != 0 && owner == ownerPid && GetDlgCtrlID(listBox) == controlId) {
      return listBox;
    }
  }
  return nullptr;
}

}  // namespace gwconsole
