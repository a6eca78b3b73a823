#include "shell/main_window_win.h"

#include "platform/fail_stop.h"
#include "resources/resource_ids.h"

namespace {

constexpr UINT_PTR kTickTimer = 1;        // keeps the loop turning for the mutex poll
constexpr UINT kTickMilliseconds = 100;
constexpr UINT_PTR kVisibilityTimer = 2;  // the ShowGWComms poll
constexpr UINT kVisibilityMilliseconds = 30000;

constexpr int kWindowWidth = 600;
constexpr int kWindowHeight = 400;

const WCHAR kSettingsKey[] = L"SOFTWARE\\Brackwater Ltd\\Orlenza\\NotificationConsole\\Settings";
const WCHAR kShowValue[] = L"ShowGWComms";

// One main window per process; its procedure finds it here, also for the
// messages that arrive inside CreateWindowExW.
MainWindow* g_pMainWindow = nullptr;

}  // namespace

int ListBoxView::Count() {
  return static_cast<int>(SendMessageW(m_hListBox, LB_GETCOUNT, 0, 0));
}

void ListBoxView::DeleteFirst() { SendMessageW(m_hListBox, LB_DELETESTRING, 0, 0); }

void ListBoxView::Append(const WCHAR* line) {
  SendMessageW(m_hListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
}

void ListBoxView::Reset() { SendMessageW(m_hListBox, LB_RESETCONTENT, 0, 0); }

void ListBoxView::Repaint() {
  InvalidateRect(m_hListBox, nullptr, TRUE);
  UpdateWindow(m_hListBox);
}

bool RegistryShowSetting::QueryValue(BYTE* buffer, DWORD& size) {
  UniqueHkey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
    return false;
  }
  // The type is not examined; more than the buffer holds fails the query.
  return RegQueryValueExW(key.get(), kShowValue, nullptr, nullptr, buffer, &size) ==
         ERROR_SUCCESS;
}

MainWindow::MainWindow(HINSTANCE instance, const ServerNames& names, CommandQueue& queue,
                       UINT processCommandMessage)
    : m_hInstance(instance),
      m_names(names),
      m_nProcessCommandMessage(processCommandMessage),
      m_log(m_listBox),
      m_channel(queue, *this, m_log) {
  TOLV_REQUIRE(g_pMainWindow == nullptr);
  g_pMainWindow = this;
}

MainWindow::~MainWindow() { g_pMainWindow = nullptr; }

void MainWindow::RegisterWindowClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &MainWindow::WindowProc;
  wc.hInstance = m_hInstance;
  wc.hIcon = LoadIconW(m_hInstance, MAKEINTRESOURCEW(IDI_TOLVGWCOMMS));
  wc.hIconSm = LoadIconW(m_hInstance, MAKEINTRESOURCEW(IDI_SMALL));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszMenuName = MAKEINTRESOURCEW(IDC_TOLVGWCOMMS);
  wc.lpszClassName = m_names.m_szClass;
  RegisterClassExW(&wc);
}

bool MainWindow::Create() {
  const HWND hwnd = CreateWindowExW(0, m_names.m_szClass, m_names.m_szTitle, WS_OVERLAPPEDWINDOW,
                                    CW_USEDEFAULT, CW_USEDEFAULT, kWindowWidth, kWindowHeight,
                                    nullptr, nullptr, m_hInstance, nullptr);
  return hwnd != nullptr;
}

void MainWindow::ApplyInitialVisibility() {
  // The starter's show command is not used: the setting alone decides.
  ShowWindow(m_hWnd, ReadShowSetting(m_showSetting) ? SW_SHOWNOACTIVATE : SW_HIDE);
  UpdateWindow(m_hWnd);
}

void MainWindow::PostProcessCommand() { PostMessageW(m_hWnd, m_nProcessCommandMessage, 0, 0); }

void MainWindow::SendCopyData(HWND target, const COPYDATASTRUCT& data) {
  SendMessageW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd),
               reinterpret_cast<LPARAM>(&data));
}

LRESULT MainWindow::DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

bool MainWindow::IsVisible() { return IsWindowVisible(m_hWnd) != FALSE; }
void MainWindow::ShowNoActivate() { ShowWindow(m_hWnd, SW_SHOWNOACTIVATE); }
void MainWindow::Hide() { ShowWindow(m_hWnd, SW_HIDE); }

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_pMainWindow == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return g_pMainWindow->Route(hwnd, message, wParam, lParam);
}

LRESULT MainWindow::Route(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A registered number, so it cannot be a case label; it is looked at first.
  if (message == m_nProcessCommandMessage && m_hWnd != nullptr) {
    return m_channel.OnProcessCommandMessage(wParam, lParam);
  }
  switch (message) {
    case WM_CREATE:
      return OnCreate(hwnd);
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      return OnSize();
    case WM_ERASEBKGND:
      // The list box paints the whole client area.
      return 1;
    case WM_COPYDATA:
      return OnCopyData(wParam, lParam);
    case WM_COMMAND:
      return OnCommand(message, wParam, lParam);
    case WM_TIMER:
      return OnTimer(wParam);
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT MainWindow::OnCreate(HWND hwnd) {
  m_hWnd = hwnd;
  // No LBS_NOTIFY and no sorting: lines stay in the order added and the
  // parent hears nothing of selections.
  const HWND listBox = CreateWindowExW(0, L"LISTBOX", nullptr,
                                       WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_HASSTRINGS, 0, 0,
                                       0, 0, hwnd, nullptr, m_hInstance, nullptr);
  m_listBox.Attach(listBox);
  SendMessageW(listBox, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               FALSE);

  m_log.LogLine(L"Start : Server %s", m_names.m_szServer);

  WCHAR mutexName[kMutexNameChars];
  FormatCloseMutexName(m_names.m_szServer, mutexName);
  m_closeMutex.reset(OpenMutexW(SYNCHRONIZE, FALSE, mutexName));
  if (m_closeMutex) {
    m_log.LogLine(L"Opened mutex %s", mutexName);
  } else {
    m_log.LogLine(L"Error opening mutex %s", mutexName);
  }

  SetTimer(hwnd, kTickTimer, kTickMilliseconds, nullptr);
  SetTimer(hwnd, kVisibilityTimer, kVisibilityMilliseconds, nullptr);
  // Creation goes on for anything but -1.
  return 1;
}

LRESULT MainWindow::OnSize() {
  RECT client{};
  GetClientRect(m_hWnd, &client);
  SetWindowPos(m_listBox.Handle(), nullptr, 0, 0, client.right - client.left,
               client.bottom - client.top, SWP_NOMOVE | SWP_NOZORDER);
  return 0;
}

LRESULT MainWindow::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDM_EXIT:
      DestroyWindow(m_hWnd);
      return 0;
    case IDM_CLEARLOG:
      m_log.Clear();
      return 0;
    default:
      return DefWindowProcW(m_hWnd, message, wParam, lParam);
  }
}

LRESULT MainWindow::OnTimer(WPARAM timerId) {
  if (timerId == kVisibilityTimer) PollVisibility(m_showSetting, *this);
  return 0;
}

LRESULT MainWindow::OnCopyData(WPARAM wParam, LPARAM lParam) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  // A copy-data message without its structure carries no command.
  const COPYDATASTRUCT none{};
  return m_channel.ReceiveCommand(wParam, data != nullptr ? *data : none);
}
