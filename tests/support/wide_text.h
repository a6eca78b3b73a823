// Wide text in the tests: kept as WCHAR strings, and printed as plain ASCII
// so that failures and transcripts read the same on both targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32.h"

using WideString = std::basic_string<WCHAR>;

// Printable ASCII as it is, every other code unit and the backslash as
// \uXXXX (upper-case hex), so that no two texts print alike; "null" for null.
inline std::string Printable(const WCHAR* text, std::size_t units) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < units; ++i) {
    const auto unit = static_cast<unsigned>(static_cast<std::uint16_t>(text[i]));
    if (unit >= 0x20 && unit < 0x7F && unit != '\\') {
      out.push_back(static_cast<char>(unit));
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
    }
  }
  return out;
}

inline std::string Printable(const WCHAR* text) {
  if (text == nullptr) return "null";
  std::size_t units = 0;
  while (text[units] != 0) ++units;
  return Printable(text, units);
}

inline std::string Printable(const WideString& text) { return Printable(text.data(), text.size()); }

// ASCII as wide text, unit for unit.
inline WideString Widen(std::string_view ascii) {
  WideString out;
  for (char c : ascii) out.push_back(static_cast<WCHAR>(static_cast<unsigned char>(c)));
  return out;
}
