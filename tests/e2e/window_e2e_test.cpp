// The process's real window, looked at and driven from outside as the system
// and the user would: its class and style, its size, menu and list box, the
// list box's layout after a resize, the menu commands as a click sends them,
// and closing by the frame with the process's exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"

namespace gwconsole {
namespace {

using e2e::kTimeoutMs;
using e2e::StartServing;
using e2e::UniqueServerName;

constexpr WORD kClearLogItem = 32771;
constexpr WORD kExitItem = 105;

HWND ListBoxOf(HWND window) { return FindWindowExW(window, nullptr, L"ListBox", nullptr); }

TEST(ProcessWindow, StyleSizeMenuBarAndListBox) {
  GatewayConsole console(UniqueServerName("props"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const HWND window = console.ProcessWindow();

  // The class's style. (Its icons, brush and menu cannot be read from
  // another process under Wine: those reads give 0; the resources test
  // holds the icons and the menu.)
  EXPECT_EQ(GetClassLongPtrW(window, GCL_STYLE), static_cast<ULONG_PTR>(CS_HREDRAW | CS_VREDRAW));

  // The window: overlapped, hidden (no setting in this prefix), 600 by 400,
  // no parent or owner.
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(style & (WS_CHILD | WS_POPUP | WS_VISIBLE), 0);
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_WINDOWEDGE), 0);
  EXPECT_EQ(GetParent(window), nullptr);
  RECT frame = {};
  ASSERT_TRUE(GetWindowRect(window, &frame));
  EXPECT_EQ(frame.right - frame.left, 600);
  EXPECT_EQ(frame.bottom - frame.top, 400);

  // The class menu is the window's menu bar: the client area is what is
  // left of 400 pixels under a caption, the frame and one menu row.
  EXPECT_NE(GetMenu(window), nullptr);
  RECT withMenu = {0, 0, 0, 0};
  RECT withoutMenu = {0, 0, 0, 0};
  ASSERT_TRUE(AdjustWindowRectEx(&withMenu, WS_OVERLAPPEDWINDOW, TRUE, 0));
  ASSERT_TRUE(AdjustWindowRectEx(&withoutMenu, WS_OVERLAPPEDWINDOW, FALSE, 0));
  RECT client = {};
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.bottom, 400 - (withMenu.bottom - withMenu.top));
  EXPECT_NE(client.bottom, 400 - (withoutMenu.bottom - withoutMenu.top));
  EXPECT_EQ(client.right, 600 - (withMenu.right - withMenu.left));

  // The one child: a standard list box with exactly these style bits, id 0,
  // the stock GUI font.
  const HWND listBox = ListBoxOf(window);
  ASSERT_NE(listBox, nullptr);
  EXPECT_EQ(GetWindow(listBox, GW_HWNDNEXT), nullptr) << "more than one child";
  EXPECT_EQ(GetWindowLongPtrW(listBox, GWL_STYLE), static_cast<LONG_PTR>(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_HASSTRINGS));
  EXPECT_EQ(GetDlgCtrlID(listBox), 0);
  // The font's handle does not cross the process boundary (WM_GETFONT from
  // here gives null under Wine); its line height does. A list box of our own
  // with the stock GUI font and one with the system font give the two
  // heights to tell apart.
  const auto lineHeight = [](HGDIOBJ font) {
    const HWND box = CreateWindowExW(0, L"LISTBOX", nullptr, WS_CHILD | LBS_HASSTRINGS, 0, 0, 100, 100, HWND_MESSAGE,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
    if (font != nullptr) SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const LRESULT height = SendMessageW(box, LB_GETITEMHEIGHT, 0, 0);
    DestroyWindow(box);
    return height;
  };
  const LRESULT guiFont = lineHeight(GetStockObject(DEFAULT_GUI_FONT));
  const LRESULT systemFont = lineHeight(nullptr);
  ASSERT_NE(guiFont, systemFont) << "the two fonts cannot be told apart here";
  EXPECT_EQ(SendMessageW(listBox, LB_GETITEMHEIGHT, 0, 0), guiFont);
}

TEST(ProcessWindow, ListBoxFillsTheClientAreaAfterAResizeFromOutside) {
  GatewayConsole console(UniqueServerName("layout"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  const HWND window = console.ProcessWindow();
  const HWND listBox = ListBoxOf(window);
  ASSERT_NE(listBox, nullptr);

  for (const SIZE size : {SIZE{500, 300}, SIZE{731, 517}, SIZE{600, 400}}) {
    SCOPED_TRACE(testing::Message() << size.cx << " by " << size.cy);
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    RECT client = {};
    ASSERT_TRUE(GetClientRect(window, &client));
    RECT box = {};
    ASSERT_TRUE(GetWindowRect(listBox, &box));
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, client.right);
    // Without LBS_NOINTEGRALHEIGHT the box snaps to whole lines: never
    // taller than the client area, short of it by less than one line.
    const LRESULT line = SendMessageW(listBox, LB_GETITEMHEIGHT, 0, 0);
    ASSERT_GT(line, 0);
    EXPECT_LE(box.bottom, client.bottom);
    EXPECT_GT(box.bottom, client.bottom - line);
  }
}

TEST(ProcessWindow, ClearLogAsAClickSendsItEmptiesTheLogAndNumbersFromOne) {
  GatewayConsole console(UniqueServerName("clear"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  // As the menu sends it: WM_COMMAND, notification 0, no control.
  ASSERT_TRUE(PostMessageW(console.ProcessWindow(), WM_COMMAND, MAKEWPARAM(kClearLogItem, 0), 0));
  // A sent command would overtake the posted click: wait for the empty log.
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  while (console.ReadLog().value_or(std::vector<std::wstring>{L"?"}).size() != 0 && GetTickCount64() < deadline) {
    console.PumpFor(20);
  }
  ASSERT_EQ(console.ReadLog().value_or(std::vector<std::wstring>{L"?"}).size(), 0u) << "the log was not emptied";
  ASSERT_EQ(console.SendCommand(e2e::kUnknownCommand, "c", 1), 1);
  ASSERT_TRUE(console.WaitForReplies(1, kTimeoutMs));
  const std::wstring own = e2e::Hex(console.OwnWindow());
  const std::vector<std::wstring> expected = {
      L"1: Console HWND " + own,
      L"2: Received command 3 data size 1",
      L"3: Got command for server UNKNOWN (3)",
  };
  EXPECT_EQ(console.ReadLog().value_or(std::vector<std::wstring>{}), expected);
}

// Every way the user closes the window ends the process with 0 while the
// console still holds the mutex.
struct CloseCase {
  const char* name;
  UINT message;
  WPARAM wParam;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ProcessWindowClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ProcessWindowClose, EndsTheProcessWithZero) {
  const CloseCase& c = GetParam();
  GatewayConsole console(UniqueServerName("close"));
  ASSERT_NO_FATAL_FAILURE(StartServing(console));
  ASSERT_TRUE(PostMessageW(console.ProcessWindow(), c.message, c.wParam, 0));
  const auto code = console.WaitForExit(kTimeoutMs);
  ASSERT_TRUE(code.has_value()) << "still running";
  EXPECT_EQ(*code, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ProcessWindowClose,
    ::testing::Values(CloseCase{"file_exit_click", WM_COMMAND, MAKEWPARAM(kExitItem, 0)},
                      CloseCase{"system_menu_close", WM_SYSCOMMAND, SC_CLOSE},
                      CloseCase{"wm_close", WM_CLOSE, 0}),
    [](const ::testing::TestParamInfo<CloseCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace gwconsole
