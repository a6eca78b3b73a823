#include "platform/host/host_wtoi.h"

#include <climits>
#include <cstdint>

namespace {

// The white space and the decimal digits that the C runtime's _wtoi accepts,
// as found by running it: Unicode spaces besides the ASCII ones, and the
// ten-digit runs of several scripts besides '0'-'9'. Signs are ASCII only.
bool IsWideSpace(std::uint16_t unit) {
  return (unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0xA0 || unit == 0x1680 ||
         (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 ||
         unit == 0x202F || unit == 0x205F || unit == 0x3000;
}

constexpr std::uint16_t kDigitZeros[] = {0x0030, 0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66,
                                         0x0AE6, 0x0B66, 0x0C66, 0x0CE6, 0x0D66, 0x0E50,
                                         0x0ED0, 0x0F20, 0x1040, 0x17E0, 0x1810, 0xFF10};

// 0 to 9, or -1 for no digit.
int DigitValue(std::uint16_t unit) {
  for (std::uint16_t zero : kDigitZeros) {
    if (unit >= zero && unit <= zero + 9) return unit - zero;
  }
  return -1;
}

}  // namespace

int TolvWtoi(const WCHAR* text) {
  if (text == nullptr) return 0;
  std::size_t i = 0;
  while (IsWideSpace(static_cast<std::uint16_t>(text[i]))) ++i;
  bool negative = false;
  if (text[i] == u'+' || text[i] == u'-') {
    negative = text[i] == u'-';
    ++i;
  }
  // Saturates one past INT_MAX, so -2147483648 stays exact and larger
  // magnitudes clamp to the int range as the runtime's conversion does.
  long long value = 0;
  for (; text[i] != 0; ++i) {
    const int digit = DigitValue(static_cast<std::uint16_t>(text[i]));
    if (digit < 0) break;
    value = value * 10 + digit;
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
