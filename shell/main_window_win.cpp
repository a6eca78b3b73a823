#include "shell/main_window_win.h"

#include "resources/resource_ids.h"

namespace {

constexpr UINT_PTR kTickTimer = 1;        // keeps the loop turning for the mutex poll
constexpr UINT kTickMilliseconds = 100;
constexpr UINT_PTR kVisibilityTimer = 2;  // the ShowGWComms poll
constexpr UINT kVisibilityMilliseconds = 30000;

constexpr int kWindowWidth = 600;
constexpr int kWindowHeight = 400;

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, const ServerNames& names, const MainWindowParts& parts)
    : m_hInstance(instance), m_names(names), m_parts(parts) {}

MainWindow::~MainWindow() {
  // The window outlives this object after a stop through the mutex: what it
  // still receives goes to default processing.
  if (m_hWnd != nullptr) SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
}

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
  // The creation data is this object: the procedure finds it there from
  // WM_NCCREATE on.
  const HWND hwnd = CreateWindowExW(0, m_names.m_szClass, m_names.m_szTitle, WS_OVERLAPPEDWINDOW,
                                    CW_USEDEFAULT, CW_USEDEFAULT, kWindowWidth, kWindowHeight,
                                    nullptr, nullptr, m_hInstance, this);
  return hwnd != nullptr;
}

void MainWindow::ApplyInitialVisibility() {
  // The starter's show command is not used: the setting alone decides.
  ShowWindow(m_hWnd, ReadShowSetting(m_parts.m_showSetting) ? SW_SHOWNOACTIVATE : SW_HIDE);
  UpdateWindow(m_hWnd);
}

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->m_hWnd = hwnd;
    self->m_parts.m_ownWindow.Attach(hwnd);
  }
  // Messages before WM_NCCREATE (and after this object) have no object.
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Route(message, wParam, lParam);
}

LRESULT MainWindow::Route(UINT message, WPARAM wParam, LPARAM lParam) {
  // A registered number, so it cannot be a case label; it is looked at first.
  if (message == m_parts.m_poster.Message()) {
    m_parts.m_channel.ProcessCommand();
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
  }
  switch (message) {
    case WM_CREATE:
      return OnCreate();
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
      return OnCommand(wParam, lParam);
    case WM_TIMER:
      return OnTimer(wParam);
    default:
      return DefWindowProcW(m_hWnd, message, wParam, lParam);
  }
}

LRESULT MainWindow::OnCreate() {
  // No LBS_NOTIFY and no sorting: lines stay in the order added and the
  // parent hears nothing of selections.
  const HWND listBox = CreateWindowExW(0, L"LISTBOX", nullptr,
                                       WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_HASSTRINGS, 0, 0,
                                       0, 0, m_hWnd, nullptr, m_hInstance, nullptr);
  m_parts.m_listBox.Attach(listBox);
  SendMessageW(listBox, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               FALSE);

  SetTimer(m_hWnd, kTickTimer, kTickMilliseconds, nullptr);
  SetTimer(m_hWnd, kVisibilityTimer, kVisibilityMilliseconds, nullptr);
  // Creation goes on for anything but -1.
  return 1;
}

LRESULT MainWindow::OnSize() {
  RECT client{};
  GetClientRect(m_hWnd, &client);
  SetWindowPos(m_parts.m_listBox.Handle(), nullptr, 0, 0, client.right - client.left,
               client.bottom - client.top, SWP_NOMOVE | SWP_NOZORDER);
  return 0;
}

LRESULT MainWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDM_EXIT:
      DestroyWindow(m_hWnd);
      return 0;
    case IDM_CLEARLOG:
      m_parts.m_log.Clear();
      return 0;
    default:
      return DefWindowProcW(m_hWnd, WM_COMMAND, wParam, lParam);
  }
}

LRESULT MainWindow::OnTimer(WPARAM timerId) {
  if (timerId == kVisibilityTimer) PollVisibility(m_parts.m_showSetting, m_parts.m_visibility);
  if (timerId == kTickTimer) m_parts.m_idle.OnTick();
  return 0;
}

LRESULT MainWindow::OnCopyData(WPARAM wParam, LPARAM lParam) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  // A copy-data message without its structure carries no command.
  const COPYDATASTRUCT none{};
  return m_parts.m_channel.ReceiveCommand(wParam, data != nullptr ? *data : none);
}
