// The log's real list box, in a window of the test's own: a line logged while
// the window is shown is painted before LogLine returns; while it is hidden
// the list box gets the line and no paint, and showing it paints it whole.
// The list box's window procedure is wrapped to count its paints.
#include "shell/list_box_view_win.h"

#include <gtest/gtest.h>

#include "channel/command_log.h"

namespace {

int g_nPaints = 0;
WNDPROC g_pListBoxProc = nullptr;

LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) ++g_nPaints;
  return CallWindowProcW(g_pListBoxProc, hwnd, message, wParam, lParam);
}

// A hidden top-level window with the log's list box, as the main window makes it.
class LogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    m_hParent = CreateWindowExW(0, L"STATIC", L"log", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(m_hParent, nullptr) << "no top-level window: is there a display?";
    const HWND listBox = CreateWindowExW(0, L"LISTBOX", nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_HASSTRINGS,
                                         0, 0, 580, 340, m_hParent, nullptr, nullptr, nullptr);
    ASSERT_NE(listBox, nullptr);
    g_pListBoxProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(listBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
    m_view.Attach(listBox);
    g_nPaints = 0;
  }
  void TearDown() override {
    if (m_hParent != nullptr) DestroyWindow(m_hParent);
  }

  // Paints that were only asked for (pending), delivered now.
  static void DeliverPendingPaints() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  HWND m_hParent = nullptr;
  ListBoxView m_view;
  NumberedLog m_log{m_view};
};

TEST_F(LogWindow, AShownLogPaintsEachLineBeforeLogLineReturns) {
  ShowWindow(m_hParent, SW_SHOWNOACTIVATE);
  DeliverPendingPaints();
  for (int line = 1; line <= 3; ++line) {
    const int before = g_nPaints;
    m_log.LogLine(L"line %d", line);
    EXPECT_GT(g_nPaints, before) << "line " << line << " was not painted before LogLine returned";
    EXPECT_EQ(GetUpdateRect(m_view.Handle(), nullptr, FALSE), FALSE) << "line " << line << " left a paint pending";
  }
}

TEST_F(LogWindow, AHiddenLogStoresItsLinesUnpaintedAndIsPaintedWholeWhenShown) {
  for (int line = 1; line <= 3; ++line) m_log.LogLine(L"line %d", line);
  DeliverPendingPaints();
  EXPECT_EQ(g_nPaints, 0);
  EXPECT_EQ(m_view.Count(), 3);

  ShowWindow(m_hParent, SW_SHOWNOACTIVATE);
  RECT pending = {};
  ASSERT_NE(GetUpdateRect(m_view.Handle(), &pending, FALSE), FALSE) << "showing the window asked for no paint";
  RECT client = {};
  GetClientRect(m_view.Handle(), &client);
  EXPECT_TRUE(EqualRect(&pending, &client)) << "the show does not paint the whole list box";
  DeliverPendingPaints();
  EXPECT_GT(g_nPaints, 0);
  EXPECT_EQ(GetUpdateRect(m_view.Handle(), nullptr, FALSE), FALSE);
  // Shown now: the next line is painted at once again.
  const int before = g_nPaints;
  m_log.LogLine(L"line 4");
  EXPECT_GT(g_nPaints, before);
}

}  // namespace
