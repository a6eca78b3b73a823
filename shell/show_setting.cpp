#include "shell/show_setting.h"

#include <climits>
#include <cstdint>

namespace {

bool IsWideSpace(std::uint16_t unit) { return unit == 0x20 || (unit >= 0x09 && unit <= 0x0D); }

}  // namespace

int ParseShowSetting(const BYTE* data, DWORD size) {
  if (data == nullptr) return 0;
  if (size > kShowSettingBytes) size = kShowSettingBytes;
  // Only whole code units; the data need not end in a NUL.
  const DWORD units = size / 2;
  DWORD i = 0;
  auto unit_at = [data](DWORD index) -> std::uint16_t {
    return static_cast<std::uint16_t>(data[2 * index] | (data[2 * index + 1] << 8));
  };
  while (i < units && IsWideSpace(unit_at(i))) ++i;
  bool negative = false;
  if (i < units && (unit_at(i) == u'+' || unit_at(i) == u'-')) {
    negative = unit_at(i) == u'-';
    ++i;
  }
  // Saturates one past INT_MAX, so -2147483648 stays exact and larger
  // magnitudes clamp to the int range as the CRT's conversion does.
  long long value = 0;
  for (; i < units; ++i) {
    const std::uint16_t unit = unit_at(i);
    if (unit < u'0' || unit > u'9') break;
    value = value * 10 + (unit - u'0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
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
