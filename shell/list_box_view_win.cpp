#include "shell/list_box_view_win.h"

int ListBoxView::Count() { return static_cast<int>(SendMessageW(m_hListBox, LB_GETCOUNT, 0, 0)); }

void ListBoxView::DeleteFirst() { SendMessageW(m_hListBox, LB_DELETESTRING, 0, 0); }

void ListBoxView::Append(const WCHAR* line) {
  SendMessageW(m_hListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
}

void ListBoxView::Reset() { SendMessageW(m_hListBox, LB_RESETCONTENT, 0, 0); }

void ListBoxView::Repaint() {
  InvalidateRect(m_hListBox, nullptr, TRUE);
  UpdateWindow(m_hListBox);
}
