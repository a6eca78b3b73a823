// Whether the main window is shown: the per-user value ShowGWComms, read at
// start and on every visibility poll, never written.
//
// The value's type is not examined: its bytes are read as UTF-16 text and
// converted as _wtoi does; any non-zero number shows the window. A missing
// key or value, or one longer than the 128-byte buffer, counts as 0.
#pragma once

#include "platform/win32.h"

inline constexpr DWORD kShowSettingBytes = 128;

// The registry read: on Win32 RegOpenKeyExW(HKCU, key, 0, KEY_READ) and
// RegQueryValueExW("ShowGWComms") into the caller's buffer.
class ShowSettingStore {
 public:
  // Fills buffer (kShowSettingBytes long) and sets size to the bytes
  // returned. False when the key or the value cannot be read.
  virtual bool QueryValue(BYTE* buffer, DWORD& size) = 0;

 protected:
  ~ShowSettingStore() = default;
};

// _wtoi over the value's bytes taken as little-endian UTF-16, up to the first
// NUL or the end of the data, whichever comes first: leading white space,
// an optional sign, then decimal digits (those of other scripts too, as the
// runtime takes them); out-of-range numbers clamp to the int range. size
// above kShowSettingBytes is taken as kShowSettingBytes.
int ParseShowSetting(const BYTE* data, DWORD size);

bool ReadShowSetting(ShowSettingStore& store);

// What the poll needs of the main window: IsWindowVisible and ShowWindow
// with SW_SHOWNOACTIVATE or SW_HIDE. A minimised window counts as visible.
class VisibleWindow {
 public:
  virtual bool IsVisible() = 0;
  virtual void ShowNoActivate() = 0;
  virtual void Hide() = 0;

 protected:
  ~VisibleWindow() = default;
};

// Timer 2: changes the window only when the setting and its state differ, so
// size, position, minimised state and focus are left alone.
void PollVisibility(ShowSettingStore& store, VisibleWindow& window);
