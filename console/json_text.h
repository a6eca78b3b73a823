// Text for gwconsole's output lines, on every build: UTF-8 of wide text and
// JSON string literals.
#pragma once

#include <string>

namespace gwconsole {

// UTF-8 of wide text (UTF-16 or UTF-32 wchar_t); a lone surrogate becomes
// U+FFFD.
std::string Utf8OfWide(const std::wstring& text);
// The text as one JSON string literal, quotes included.
std::string JsonString(const std::string& utf8);

}  // namespace gwconsole
