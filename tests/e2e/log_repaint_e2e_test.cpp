// When the log's lines reach the screen. A shown window paints each line
// before the process goes on: a line written just before a call that holds
// the process up is on screen during the call (here the call is the reply's
// send, which waits while we take no reply in). A hidden window stores its
// lines without painting them, and shows every one of them once shown.
//
// The window is shown from outside, as the poll would show it, so these
// tests leave the per-user setting alone. What is painted is read back from
// the screen: the list box's pending update region and the pixels of each
// line's row.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/wide_text.h"

namespace gwconsole {
namespace {

using e2e::kTimeoutMs;
using e2e::kUnknownCommand;
using e2e::StartServing;
using e2e::UniqueServerName;

// Lines the process writes for a command without a handler: "Console HWND",
// "Received command", "Got command for server".
constexpr int kLinesPerUnknownCommand = 3;

// Sent so that nothing sent to our own window is taken in while we wait
// (SMTO_BLOCK): the process's reply stays undelivered, and the process in
// its send, for as long as we read.
std::optional<LRESULT> AskBlocked(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_BLOCK, kTimeoutMs, &answer) == 0)
    return std::nullopt;
  return static_cast<LRESULT>(answer);
}

std::wstring LineBlocked(HWND listBox, int index) {
  const auto length = AskBlocked(listBox, LB_GETTEXTLEN, static_cast<WPARAM>(index));
  if (!length || *length < 0 || *length > 1024) return L"<unreadable>";
  std::vector<wchar_t> text(static_cast<std::size_t>(*length) + 1, L'\0');
  if (!AskBlocked(listBox, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()))) {
    return L"<unreadable>";
  }
  return text.data();
}

bool PaintPending(HWND listBox) { return GetUpdateRect(listBox, nullptr, FALSE) != FALSE; }

// The list box's rows as they are on screen, one string of pixels per line's
// row from the top, read back from the screen's own DC (another process's
// window DC does not read back what is on screen). Empty when unreadable.
std::vector<std::vector<DWORD>> RowsOnScreen(HWND listBox, int rows) {
  std::vector<std::vector<DWORD>> out;
  const auto height = AskBlocked(listBox, LB_GETITEMHEIGHT);
  RECT client = {};
  POINT origin = {0, 0};
  if (!height || *height <= 0 || !GetClientRect(listBox, &client) || !ClientToScreen(listBox, &origin)) return out;
  const int width = client.right;
  const int itemHeight = static_cast<int>(*height);
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) return out;
  const HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -client.bottom;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr && bits != nullptr) {
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, client.bottom, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    for (int row = 0; row < rows && (row + 1) * itemHeight <= client.bottom; ++row) {
      out.emplace_back(pixels + row * itemHeight * width, pixels + (row + 1) * itemHeight * width);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return out;
}

// Whether a row holds any pixel that differs from the background, taken from
// the row's right end, which no line reaches.
bool Inked(const std::vector<DWORD>& row) {
  if (row.empty()) return false;
  const DWORD background = row.back();
  for (const DWORD pixel : row) {
    if (pixel != background) return true;
  }
  return false;
}

// Shown without activation, as the poll shows it, and painted: the show's
// paint comes from the process's own loop, which we wait for.
void ShowAndWaitForThePaint(GatewayConsole& console, HWND listBox) {
  ShowWindow(console.ProcessWindow(), SW_SHOWNOACTIVATE);
  ASSERT_TRUE(console.IsWindowShown());
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  while (PaintPending(listBox) && GetTickCount64() < deadline) console.PumpFor(20);
  ASSERT_FALSE(PaintPending(listBox)) << "the shown list box was not painted within " << kTimeoutMs << " ms";
}

// With the log full, each new line drops the oldest and moves every row up
// by one line: only a repaint puts the moved rows on screen.
TEST(ProcessLogRepaint, AShownLogPaintsItsLinesBeforeTheCallThatFollows) {
  GatewayConsole console(UniqueServerName("painted"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const HWND listBox = console.LogListBox();
  ASSERT_NE(listBox, nullptr);
  // The two start lines and 166 commands fill the 500 lines, quickly while hidden.
  constexpr int kFillingCommands = (500 - 2) / kLinesPerUnknownCommand;
  for (int i = 0; i < kFillingCommands; ++i) {
    ASSERT_NE(console.SendCommand(kUnknownCommand, "v", 1), 0);
    ASSERT_TRUE(console.WaitForReplies(static_cast<std::size_t>(i) + 1, kTimeoutMs));
  }
  ASSERT_EQ(AskBlocked(listBox, LB_GETCOUNT), 500);
  ASSERT_NO_FATAL_FAILURE(ShowAndWaitForThePaint(console, listBox));
  const auto top = AskBlocked(listBox, LB_GETTOPINDEX);
  ASSERT_EQ(top, 0);
  constexpr int kRows = 4;
  const auto before = RowsOnScreen(listBox, kRows);
  ASSERT_EQ(before.size(), static_cast<std::size_t>(kRows)) << "the list box's rows could not be read back";
  for (const auto& row : before) ASSERT_TRUE(Inked(row)) << "the shown log's first rows are blank";

  // The command's last line comes right before its reply's send. The list
  // box can only answer us while the process waits, and after that line the
  // only wait is the send, held (within its 10 s bound) while we take no
  // reply in.
  console.ClearReplies();
  ASSERT_NE(console.SendCommand(kUnknownCommand, "v", 1), 0);
  const std::wstring lastNumber = std::to_wstring(500 + kLinesPerUnknownCommand) + L": ";
  const ULONGLONG deadline = GetTickCount64() + 5000;
  std::wstring last;
  while ((last = LineBlocked(listBox, 499)).rfind(lastNumber, 0) != 0 && GetTickCount64() < deadline) Sleep(5);
  ASSERT_EQ(last.rfind(lastNumber + L"Got command for server", 0), 0u)
      << "the command's lines were not all written within 5 s: " << Printable(last.c_str());

  EXPECT_FALSE(PaintPending(listBox)) << "the lines before the send wait for a paint";
  // The first row showed line 1 and shows line 4 now ("4: Console HWND").
  // Wine hands a finished paint to the X server a little later, the later
  // the busier the machine: the screen is read again for up to 3 s, well
  // within the send's hold, during which the process paints nothing more.
  auto during = RowsOnScreen(listBox, kRows);
  for (const ULONGLONG shown = GetTickCount64() + 3000;
       during.size() == static_cast<std::size_t>(kRows) && during[0] != before[3] && GetTickCount64() < shown;
       during = RowsOnScreen(listBox, kRows)) {
    Sleep(20);
  }
  ASSERT_EQ(during.size(), static_cast<std::size_t>(kRows));
  EXPECT_NE(during[0], before[0]) << "the first row still shows line 1 during the send";
  EXPECT_EQ(during[0], before[3]) << "the first row does not show what the fourth showed before";

  ASSERT_TRUE(console.WaitForReplies(1, kTimeoutMs));
  e2e::ExpectFailureReply(console, console.Replies().at(0));
  console.ReleaseCloseMutex();
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

TEST(ProcessLogRepaint, AHiddenLogShowsEveryLineOnceShown) {
  GatewayConsole console(UniqueServerName("hiddenlog"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const HWND listBox = console.LogListBox();
  ASSERT_NE(listBox, nullptr);
  ASSERT_FALSE(console.IsWindowShown()) << "no setting in this prefix: the window starts hidden";

  constexpr int kCommands = 4;
  for (int i = 0; i < kCommands; ++i) {
    ASSERT_NE(console.SendCommand(kUnknownCommand, "v", 1), 0);
    ASSERT_TRUE(console.WaitForReplies(static_cast<std::size_t>(i) + 1, kTimeoutMs));
  }
  const std::vector<std::wstring> hidden = e2e::LogOf(console);
  ASSERT_EQ(hidden.size(), static_cast<std::size_t>(2 + kCommands * kLinesPerUnknownCommand));

  ASSERT_NO_FATAL_FAILURE(ShowAndWaitForThePaint(console, listBox));
  // Every line kept, in order, numbered from 1; and each on screen.
  const std::vector<std::wstring> shown = e2e::LogOf(console);
  EXPECT_EQ(shown, hidden);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].rfind(std::to_wstring(i + 1) + L": ", 0), 0u) << Printable(shown[i].c_str());
  }
  const auto rows = RowsOnScreen(listBox, static_cast<int>(shown.size()) + 1);
  ASSERT_EQ(rows.size(), shown.size() + 1) << "the list box's rows could not be read back";
  for (std::size_t i = 0; i < shown.size(); ++i)
    EXPECT_TRUE(Inked(rows[i])) << "blank row for " << Printable(shown[i].c_str());
  EXPECT_FALSE(Inked(rows.back())) << "the row under the last line has ink: the read-back sees no rows";

  console.ReleaseCloseMutex();
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

}  // namespace
}  // namespace gwconsole
