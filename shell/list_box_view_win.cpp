#include "shell/list_box_view_win.h"

// The list box is our own window's child, made and pumped by this thread:
// these sends are direct calls of its window procedure and cannot be held up
// by another program, so they need no bound.

int ListBoxView::Count() { return static_cast<int>(SendMessageW(Handle(), LB_GETCOUNT, 0, 0)); }

int ListBoxView::DeleteFirst() { return static_cast<int>(SendMessageW(Handle(), LB_DELETESTRING, 0, 0)); }

void ListBoxView::Append(const WCHAR* line) { SendMessageW(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line)); }

void ListBoxView::Reset() { SendMessageW(Handle(), LB_RESETCONTENT, 0, 0); }

void ListBoxView::Repaint() {
  const HWND listBox = Handle();
  // A hidden log is on no screen: its lines change the list only, and the
  // show paints it whole. Asked of the list box on every line, so a window
  // shown by anyone (the poll or another program) is painted from its next
  // line on, and a minimised one still counts as shown.
  if (IsWindowVisible(listBox) == FALSE) return;
  InvalidateRect(listBox, nullptr, TRUE);
  UpdateWindow(listBox);
}
