#include "shell/command_poster_win.h"

void WindowCommandPoster::PostProcessCommand() { PostMessageW(m_window.Handle(), m_nMessage, 0, 0); }
