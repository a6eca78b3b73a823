// Wide text in the shell tests: kept as WCHAR strings, compared and printed
// as plain ASCII so failures read well on both targets.
#pragma once

#include <string>

#include "platform/win32.h"

using WideString = std::basic_string<WCHAR>;

inline std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) {
    out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  }
  return out;
}

inline std::string Narrow(const WideString& text) { return Narrow(text.c_str()); }

inline WideString Widen(const std::string& text) {
  WideString out;
  for (char c : text) out.push_back(static_cast<WCHAR>(static_cast<unsigned char>(c)));
  return out;
}
