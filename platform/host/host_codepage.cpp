#include "platform/host/host_codepage.h"

#include <climits>
#include <cstdint>

namespace {

constexpr UINT kWindows1252 = 1252;
constexpr UINT kUtf8 = 65001;
constexpr WCHAR kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80-0x9F. The five bytes the code page leaves undefined
// map to the C1 control of the same value, as the platform maps them.
constexpr WCHAR k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

WCHAR Decode1252(BYTE b) {
  if (b >= 0x80 && b <= 0x9F) return k1252High[b - 0x80];
  return static_cast<WCHAR>(b);
}

// The byte for a code unit, or false when 1252 has no exact byte for it.
bool Encode1252(WCHAR unit, BYTE* out) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
    *out = static_cast<BYTE>(unit);
    return true;
  }
  // Every unit of the table lies in 0x80-0x9F or 0x0152-0x2122: most units
  // of other scripts are refused without the scan.
  if (unit > 0x2122 || (unit > 0x9F && unit < 0x0152)) return false;
  for (int i = 0; i < 32; ++i) {
    if (k1252High[i] == unit) {
      *out = static_cast<BYTE>(0x80 + i);
      return true;
    }
  }
  return false;
}

// Maps CP_ACP to the host's ANSI code page; false for unsupported pages.
// What CP_ACP names. Only a host test changes it; on Windows the
// differential tests compare with a system whose ANSI page is 1252.
UINT g_ansiCodePage = kWindows1252;

bool ResolveCodePage(UINT codePage, UINT* resolved) {
  if (codePage == CP_ACP) {
    *resolved = g_ansiCodePage;
    return true;
  }
  if (codePage == kWindows1252) {
    *resolved = kWindows1252;
    return true;
  }
  if (codePage == kUtf8) {
    *resolved = kUtf8;
    return true;
  }
  return false;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Collects output units: counts only when there is no output (a size query),
// otherwise stores while they fit and notes when one did not.
template <typename Unit>
class Sink {
 public:
  Sink(Unit* output, int capacity) : m_pOut(output), m_nCap(capacity) {}

  bool Full() const { return m_bOverflow; }
  std::int64_t Count() const { return m_nCount; }

  // Stores units one by one: the ones that fit are written (for partial
  // output on a too-small buffer).
  void Put(Unit unit) {
    if (m_nCap != 0) {
      if (m_nCount >= m_nCap) {
        m_bOverflow = true;
        return;
      }
      m_pOut[m_nCount] = unit;
    }
    ++m_nCount;
  }

  // Stores a group of units whole or not at all.
  void PutAll(const Unit* units, int count) {
    if (m_nCap != 0 && m_nCount + count > m_nCap) {
      m_bOverflow = true;
      return;
    }
    for (int i = 0; i < count; ++i) Put(units[i]);
  }

 private:
  Unit* m_pOut;
  std::int64_t m_nCap;
  std::int64_t m_nCount = 0;
  bool m_bOverflow = false;
};

// Finishes a conversion: the count on success, else the failure the sink saw.
template <typename Unit>
int Finish(const Sink<Unit>& sink) {
  if (sink.Full()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (sink.Count() > INT_MAX) return Fail(ERROR_INVALID_PARAMETER);
  return static_cast<int>(sink.Count());
}

bool IsContinuation(BYTE b) {
  return (b & 0xC0) == 0x80;
}

// Decodes n bytes of UTF-8. Returns false at the first ill-formed sequence
// when `strict`; otherwise each one becomes U+FFFD.
bool DecodeUtf8(const BYTE* s, std::int64_t n, bool strict, Sink<WCHAR>& sink) {
  std::int64_t i = 0;
  while (i < n && !sink.Full()) {
    const BYTE lead = s[i];
    if (lead < 0x80) {
      sink.Put(lead);
      ++i;
      continue;
    }
    int length = 0;
    std::uint32_t value = 0;
    BYTE low = 0x80;   // range allowed for the second byte
    BYTE high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0Fu;
      if (lead == 0xE0) low = 0xA0;   // below: overlong
      if (lead == 0xED) high = 0x9F;  // above: an encoded surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07u;
      if (lead == 0xF0) low = 0x90;   // below: overlong
      if (lead == 0xF4) high = 0x8F;  // above: past U+10FFFF
    } else {
      // 0x80-0xC1, 0xF5-0xFF never start a sequence.
      if (strict) return false;
      sink.Put(kReplacement);
      ++i;
      continue;
    }

    // The end of the input ends a sequence as any non-continuation byte does.
    const auto at = [&](std::int64_t k) { return k < n ? s[k] : BYTE{0}; };
    const BYTE second = at(i + 1);
    if (!IsContinuation(second)) {
      if (strict) return false;
      sink.Put(kReplacement);
      ++i;
      continue;
    }
    if (second < low || second > high) {
      // The lead and the out-of-range byte are one U+FFFD.
      if (strict) return false;
      sink.Put(kReplacement);
      i += 2;
      continue;
    }
    value = (value << 6) | (second & 0x3Fu);
    int taken = 2;
    while (taken < length && IsContinuation(at(i + taken))) {
      value = (value << 6) | (at(i + taken) & 0x3Fu);
      ++taken;
    }
    i += taken;
    if (taken < length) {
      if (strict) return false;
      sink.Put(kReplacement);
      continue;
    }
    if (value >= 0x10000) {
      value -= 0x10000;
      sink.Put(static_cast<WCHAR>(0xD800 + (value >> 10)));
      sink.Put(static_cast<WCHAR>(0xDC00 + (value & 0x3FFu)));
    } else {
      sink.Put(static_cast<WCHAR>(value));
    }
  }
  return true;
}

// Encodes n code units as UTF-8. Returns false at the first unpaired
// surrogate when `strict`; otherwise each one becomes U+FFFD.
bool EncodeUtf8(const WCHAR* s, std::int64_t n, bool strict, Sink<char>& sink) {
  std::int64_t i = 0;
  while (i < n && !sink.Full()) {
    std::uint32_t value = s[i];
    ++i;
    if (value >= 0xD800 && value <= 0xDFFF) {
      if (value <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
        value = 0x10000 + ((value - 0xD800) << 10) + (static_cast<std::uint32_t>(s[i]) - 0xDC00);
        ++i;
      } else {
        if (strict) return false;
        value = kReplacement;
      }
    }
    char bytes[4];
    int count;
    if (value < 0x80) {
      bytes[0] = static_cast<char>(value);
      count = 1;
    } else if (value < 0x800) {
      bytes[0] = static_cast<char>(0xC0 | (value >> 6));
      bytes[1] = static_cast<char>(0x80 | (value & 0x3F));
      count = 2;
    } else if (value < 0x10000) {
      bytes[0] = static_cast<char>(0xE0 | (value >> 12));
      bytes[1] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | (value & 0x3F));
      count = 3;
    } else {
      bytes[0] = static_cast<char>(0xF0 | (value >> 18));
      bytes[1] = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      bytes[3] = static_cast<char>(0x80 | (value & 0x3F));
      count = 4;
    }
    sink.PutAll(bytes, count);
  }
  return true;
}

std::int64_t NarrowLength(const char* s) {
  std::int64_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

std::int64_t WideLength(const WCHAR* s) {
  std::int64_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

}  // namespace

int TolvMultiByteToWide(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes,
                        LPWSTR output, int outputUnits) {
  UINT page = 0;
  if (!ResolveCodePage(codePage, &page)) return Fail(ERROR_INVALID_PARAMETER);
  if ((flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0) return Fail(ERROR_INVALID_FLAGS);
  if (source == nullptr || sourceBytes == 0 || outputUnits < 0 ||
      (output == nullptr && outputUnits != 0) ||
      static_cast<const void*>(source) == static_cast<const void*>(output)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const std::int64_t n = sourceBytes < 0 ? NarrowLength(source) + 1 : sourceBytes;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(source);
  Sink<WCHAR> sink(output, outputUnits);
  if (page == kUtf8) {
    if (!DecodeUtf8(bytes, n, (flags & MB_ERR_INVALID_CHARS) != 0, sink)) {
      return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
  } else {
    for (std::int64_t i = 0; i < n && !sink.Full(); ++i) sink.Put(Decode1252(bytes[i]));
  }
  return Finish(sink);
}

int TolvWideToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits,
                        LPSTR output, int outputBytes, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  UINT page = 0;
  if (!ResolveCodePage(codePage, &page)) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD allowed = page == kUtf8 ? static_cast<DWORD>(WC_ERR_INVALID_CHARS)
                                      : static_cast<DWORD>(WC_NO_BEST_FIT_CHARS);
  if ((flags & ~allowed) != 0) return Fail(ERROR_INVALID_FLAGS);
  if (source == nullptr || sourceUnits == 0 || outputBytes < 0 ||
      (output == nullptr && outputBytes != 0) ||
      static_cast<const void*>(source) == static_cast<const void*>(output)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // UTF-8 represents every character: a default character makes no sense.
  if (page == kUtf8 && (defaultChar != nullptr || usedDefaultChar != nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const std::int64_t n = sourceUnits < 0 ? WideLength(source) + 1 : sourceUnits;
  Sink<char> sink(output, outputBytes);
  if (page == kUtf8) {
    if (!EncodeUtf8(source, n, (flags & WC_ERR_INVALID_CHARS) != 0, sink)) {
      return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    return Finish(sink);
  }
  const char fallback = defaultChar != nullptr ? defaultChar[0] : '?';
  bool used = false;
  for (std::int64_t i = 0; i < n && !sink.Full(); ++i) {
    BYTE b = 0;
    if (Encode1252(source[i], &b)) {
      sink.Put(static_cast<char>(b));
    } else {
      sink.Put(fallback);
      used = true;
    }
  }
  if (usedDefaultChar != nullptr) *usedDefaultChar = used ? TRUE : FALSE;
  return Finish(sink);
}

BOOL TolvGetCPInfo(UINT codePage, CPINFO* info) {
  UINT page = 0;
  if (info == nullptr || !ResolveCodePage(codePage, &page)) {
    Fail(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *info = CPINFO{};
  info->MaxCharSize = page == kUtf8 ? 4 : 1;
  info->DefaultChar[0] = '?';
  return TRUE;
}

#if !defined(_WIN32)

UINT GetACP() {
  return g_ansiCodePage;
}

bool TolvSetHostAnsiCodePage(UINT codePage) {
  if (codePage != kWindows1252 && codePage != kUtf8) return false;
  g_ansiCodePage = codePage;
  return true;
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
  return TolvMultiByteToWide(CodePage, dwFlags, lpMultiByteStr, cbMultiByte, lpWideCharStr,
                             cchWideChar);
}

BOOL GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo) {
  return TolvGetCPInfo(CodePage, lpCPInfo);
}

BOOL IsDBCSLeadByte(BYTE) { return FALSE; }

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
  return TolvWideToMultiByte(CodePage, dwFlags, lpWideCharStr, cchWideChar, lpMultiByteStr,
                             cbMultiByte, lpDefaultChar, lpUsedDefaultChar);
}

#endif
