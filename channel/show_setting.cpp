#include "channel/show_setting.h"

#include <cstddef>

int ParseShowSetting(const BYTE* data, DWORD size) {
  if (data == nullptr) return 0;
  if (size > kShowSettingBytes) size = kShowSettingBytes;
  // Only whole code units, up to the first NUL; the data need not end in one.
  WCHAR text[kShowSettingBytes / 2 + 1] = {};
  const std::size_t units = size / 2;
  for (std::size_t i = 0; i < units; ++i) {
    text[i] = static_cast<WCHAR>(data[2 * i] | (data[2 * i + 1] << 8));
    if (text[i] == 0) break;
  }
  return _wtoi(text);
}

bool ReadShowSetting(ShowSettingStore& store) {
  BYTE buffer[kShowSettingBytes] = {};
  DWORD size = kShowSettingBytes;
  if (!store.QueryValue(buffer, size)) return false;
  return ParseShowSetting(buffer, size) != 0;
}

void PollVisibility(ShowSettingStore& store, VisibleWindow& window) {
  const bool wanted = ReadShowSetting(store);
  const bool visible = window.IsVisible();
  if (wanted && !visible) {
    window.ShowNoActivate();
  } else if (!wanted && visible) {
    window.Hide();
  }
}
