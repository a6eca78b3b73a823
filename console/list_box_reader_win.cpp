#include "console/list_box_reader_win.h"

namespace gwconsole {

namespace {

// A process busy in a gateway call does not answer meanwhile.
constexpr UINT kSendTimeoutMs = 10000;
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

Sent SendTimed(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Sent sent;
  DWORD_PTR value = 0;
  SetLastError(ERROR_SUCCESS);
  if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &value) != 0) {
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
  const Sent sent = SendTimed(listBox, LB_GETCOUNT, 0, 0);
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
  const Sent length = SendTimed(listBox, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (!length.m_bAnswered || length.m_nValue == LB_ERR) return line;  // gone meanwhile: no answer
  if (length.m_nValue < 0 || static_cast<std::size_t>(length.m_nValue) > kLineRoom) {
    line.m_eAnswer = ListBoxAnswer::kLied;
    return line;
  }
  // The line at `index` may change between the two sends while the process
  // logs (the oldest line goes): any honest line still fits the room.
  const Sent text = SendTimed(listBox, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(m_pRoom));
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
  line.m_eAnswer = ListBoxAnswer::kGood;
  line.m_sText.assign(m_pRoom, static_cast<std::size_t>(text.m_nValue));
  return line;
}

}  // namespace gwconsole
