#include "shell/window_visibility_win.h"

bool WindowVisibility::IsVisible() { return IsWindowVisible(m_window.Handle()) != FALSE; }

void WindowVisibility::ShowNoActivate() { ShowWindow(m_window.Handle(), SW_SHOWNOACTIVATE); }

void WindowVisibility::Hide() { ShowWindow(m_window.Handle(), SW_HIDE); }
