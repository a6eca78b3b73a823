#include "agent/directory_data.h"

#include <climits>

namespace tolv_agent {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto bar = line.find('|');
    fields.push_back(Trim(line.substr(0, bar)));
    if (bar == std::string_view::npos) return fields;
    line.remove_prefix(bar + 1);
  }
}

// Decimal, optional leading '-', within 32 bits.
bool ParseInt32(std::string_view s, std::int32_t& out) {
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 10) return false;
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

struct RecordShape {
  std::string_view kind;
  std::size_t fields;  // including the kind
};

constexpr RecordShape kShapes[] = {
    {"department", 2}, {"pc", 3}, {"range", 5}, {"recipient", 3}};

}  // namespace

bool Utf8ToUtf16(std::string_view utf8, std::u16string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = 0;
    std::size_t extra = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1Fu;
      extra = 1;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0Fu;
      extra = 2;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07u;
      extra = 3;
      minimum = 0x10000;
    } else {
      return false;
    }
    if (extra > utf8.size() - i - 1) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return true;
}

char16_t FoldCase(char16_t c) {
  const auto up = [](int delta, char16_t ch) { return static_cast<char16_t>(ch + delta); };
  if (c >= u'A' && c <= u'Z') return up(32, c);
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : up(32, c);
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149) return c;
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return u's';
    // Pairs start on an even code point except in 0139-0148 and 0179-017E.
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool isUpper = oddUpper ? (c % 2 == 1) : (c % 2 == 0);
    return isUpper ? up(1, c) : c;
  }
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return up(37, c);
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return up(63, c);
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return up(32, c);
  if (c == 0x3C2) return 0x3C3;  // final sigma matches sigma
  if (c >= 0x400 && c <= 0x40F) return up(80, c);
  if (c >= 0x410 && c <= 0x42F) return up(32, c);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF)) {
    return c % 2 == 0 ? up(1, c) : c;
  }
  return c;
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool ContainsIgnoreCase(std::u16string_view haystack, std::u16string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (std::size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
    if (EqualsIgnoreCase(haystack.substr(start, needle.size()), needle)) return true;
  }
  return false;
}

ParseResult ParseDirectory(std::string_view text) {
  ParseResult result;
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  const auto fail = [&result](int line, std::string why) {
    result.m_bOk = false;
    result.m_nErrorLine = line;
    result.m_sError = std::move(why);
    result.m_directory = Directory{};
    return result;
  };

  Directory& dir = result.m_directory;
  int lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    const auto eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.find('\0') != std::string_view::npos) return fail(lineNo, "NUL character");

    const auto raw = SplitFields(line);
    const RecordShape* shape = nullptr;
    for (const auto& s : kShapes) {
      if (raw[0] == s.kind) shape = &s;
    }
    if (shape == nullptr) return fail(lineNo, "unknown record \"" + std::string(raw[0]) + "\"");
    if (raw.size() != shape->fields) {
      return fail(lineNo, std::string(shape->kind) + " needs " + std::to_string(shape->fields - 1) +
                              " fields, got " + std::to_string(raw.size() - 1));
    }
    std::vector<std::u16string> f(raw.size());
    for (std::size_t i = 1; i < raw.size(); ++i) {
      if (!Utf8ToUtf16(raw[i], f[i])) return fail(lineNo, "invalid UTF-8");
    }

    if (shape->kind == "department") {
      if (f[1].empty()) return fail(lineNo, "empty department name");
      dir.m_vDepartments.push_back({f[1]});
    } else if (shape->kind == "pc") {
      if (f[1].empty()) return fail(lineNo, "empty PC name");
      bool known = false;
      for (const auto& d : dir.m_vDepartments) known = known || d.m_sName == f[2];
      if (!known) return fail(lineNo, "PC in a department not listed before it");
      dir.m_vPcs.push_back({f[1], f[2]});
    } else if (shape->kind == "range") {
      IpRange range{f[1], f[2], f[3], 0};
      if (!ParseInt32(raw[4], range.m_nNumber)) return fail(lineNo, "range number is not a 32-bit integer");
      dir.m_vRanges.push_back(std::move(range));
    } else {
      if (f[1].empty()) return fail(lineNo, "empty recipient name");
      dir.m_vRecipients.push_back({f[1], f[2]});
    }
  }
  result.m_bOk = true;
  return result;
}

}  // namespace tolv_agent
