/*
 * Turns a script line into words and 64-bit numbers, giving nullopt for text it cannot read.
 * ParseScriptNumberOfBits lets ParseScriptNumber read the digits and then checks the result
 * against the field's width. Nothing is kept between calls.
 */
#include "console/script_reader.h"

#include <utility>

namespace gwconsole {

std::string WithoutByteOrderMark(const std::string& line, std::size_t lineNumber) {
  static constexpr char kBom[] = "\xEF\xBB\xBF";
  if (lineNumber != 1 || line.compare(0, 3, kBom) != 0) return line;
  return line.substr(3);
}

std::optional<std::vector<std::string>> SplitScriptLine(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    while (i < line.size()) {
      const char c = line[i];
      if (quoted) {
        // Inside quotes a backslash escapes only a quote or another backslash, so "C:\dir" keeps
        // its backslash. Outside quotes it is an ordinary character.
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          word.push_back(line[i + 1]);
          i += 2;
          continue;
        }
        if (c == '"') quoted = false;
        else word.push_back(c);
        ++i;
        continue;
      }
      if (c == ' ' || c == '\t') break;
      if (c == '"') quoted = true;
      else word.push_back(c);
      ++i;
    }
    if (quoted) return std::nullopt;
    // A pair of quotes with nothing between them still gives a word, an empty one.
    words.push_back(std::move(word));
  }
  return words;
}

std::optional<std::uint64_t> ParseScriptNumber(const std::string& text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  int base = 10;
  if (text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A bare "-" or "0x" ends here, with no digits left.
  if (i >= text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    // If this wraps, dividing by the base gives less than value: 18446744073709551616 is refused
    // at its last digit, where next becomes 0.
    const std::uint64_t next = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (next / static_cast<std::uint64_t>(base) != value) return std::nullopt;  // overflow
    value = next;
  }
  return negative ? ~value + 1 : value;
}

std::optional<std::uint64_t> ParseScriptNumberOfBits(const std::string& text, unsigned bits) {
  if (bits == 0 || bits > 64) return std::nullopt;
  const auto value = ParseScriptNumber(text);
  if (!value) return std::nullopt;
  const bool negative = !text.empty() && text[0] == '-';
  // Negating again recovers the size that was written: "-1" arrives as 2^64 - 1 and has magnitude
  // 1. With 8 bits, "-128" passes and returns 128, while "-129" is refused.
  const std::uint64_t magnitude = negative ? ~*value + 1 : *value;
  if (negative) {
    // -0 is 0; otherwise the magnitude must be at most 2^(bits-1).
    if (magnitude == 0) return 0;
    if (magnitude > (std::uint64_t{1} << (bits - 1))) return std::nullopt;
    // Shifting by 64 is undefined, so the full width skips the mask.
    return bits == 64 ? *value : *value & ((std::uint64_t{1} << bits) - 1);
  }
  if (bits < 64 && magnitude > (std::uint64_t{1} << bits) - 1) return std::nullopt;
  return *value;
}

}  // namespace gwconsole
