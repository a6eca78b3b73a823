#include "stream/codepage_stream.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/fail_stop.h"
#include "text/tolv_string.h"

namespace {

constexpr INT kUtf8 = 65001;
constexpr INT kDetect = -1;

const WCHAR kEmptyWide[1] = {0};

// Texts shorter than this are converted on the stack when read.
constexpr std::size_t kStackTextUnits = 512;

bool IsUtf8(INT codePage) {
  // CP_ACP is UTF-8 too on a system whose ANSI code page is set to UTF-8.
  return codePage == kUtf8 || (codePage == 0 && GetACP() == static_cast<UINT>(kUtf8));
}

INT ResolveForReading(const char* text, INT codePage) {
  if (codePage != kDetect) return codePage;
  return DetectUtf8(text) != 0 ? kUtf8 : 0;
}

// Converts text (n bytes before its 0 byte) into a buffer of n + 1 units;
// the result is always terminated.
void ConvertToWide(const char* text, std::size_t n, INT codePage, WCHAR* out) {
  const int units = static_cast<int>(n + 1);
  const int written = MultiByteToWideChar(static_cast<UINT>(codePage), 0, text, units, out, units);
  if (written > 0) {
    out[n] = 0;
  } else {
    out[0] = 0;  // a code page the platform rejects: the empty text
  }
}

bool OwnDefaultIsQuestionMark(INT codePage) {
  CPINFO info{};
  return GetCPInfo(static_cast<UINT>(codePage), &info) != FALSE && info.DefaultChar[0] == '?' &&
         info.DefaultChar[1] == 0;
}

std::size_t NarrowLength(const char* text) {
  TOLV_REQUIRE(text != nullptr);
  const std::size_t n = std::strlen(text);
  TOLV_REQUIRE(n < static_cast<std::size_t>(INT_MAX));
  return n;
}

}  // namespace

INT ConversionBufferSize(std::int64_t length, std::int64_t bytesPerUnit) {
  TOLV_REQUIRE(length >= 0 && length <= INT_MAX && bytesPerUnit > 0 && bytesPerUnit <= 4);
  const std::int64_t size = (length + 1) * bytesPerUnit;
  TOLV_REQUIRE(size <= INT_MAX);
  return static_cast<INT>(size);
}

TolvData::TolvData() : DataStream(), m_nCodePage(0) {
  IsValid();
}

TolvData::TolvData(BYTE* buffer, INT length) : DataStream(buffer, length), m_nCodePage(0) {
  IsValid();
}

bool TolvData::IsValid() const {
  return DataStream::IsValid();
}

DataStream& TolvData::WriteStream(const DataStream& other) {
  return DataStream::WriteStream(other);
}

DataStream& TolvData::WriteText(const char* text) {
  return DataStream::WriteText(text);
}

DataStream& TolvData::ReadTextCopy(char** out) {
  return DataStream::ReadTextCopy(out);
}

DataStream& TolvData::ReadTextPtr(char** out) {
  return DataStream::ReadTextPtr(out);
}

DataStream& TolvData::WriteString(const TolvString& text) {
  TOLV_REQUIRE(m_nCodePage != kDetect);
  TOLV_REQUIRE(text.IsValid());
  const bool bare = text.m_pText == nullptr;
  const WCHAR* wide = bare ? kEmptyWide : text.m_pText;
  const INT length = bare ? 0 : text.m_nCount;
  const INT size = ConversionBufferSize(length, IsUtf8(m_nCodePage) ? 4 : 2);
  auto* buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
  TOLV_REQUIRE(buffer != nullptr);
  WideToCodePage(wide, buffer, size, m_nCodePage);
  IsValid();
  WriteBytes(buffer, static_cast<INT>(std::strlen(buffer)) + 1);
  IsValid();
  std::free(buffer);
  return *this;
}

DataStream& TolvData::WriteWideText(const WCHAR* text) {
  IsValid();
  const WCHAR* wide = text == nullptr ? kEmptyWide : text;
  TOLV_REQUIRE(m_nCodePage != kDetect);
  const INT size = ConversionBufferSize(lstrlenW(wide), IsUtf8(m_nCodePage) ? 3 : 2);
  auto* buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
  TOLV_REQUIRE(buffer != nullptr);
  WideToCodePage(wide, buffer, size, m_nCodePage);
  DataStream::WriteText(buffer);
  std::free(buffer);
  IsValid();
  return *this;
}

const char* TolvData::TakeTerminatedText(char** copy) {
  *copy = nullptr;
  const INT before = m_iPos;
  const char* text = nullptr;
  DataStream::ReadTextRef(&text);
  const INT taken = m_iPos - before;
  // Only the last byte taken can be a 0 byte: the text's terminator.
  if (taken == 0 || text[taken - 1] == 0) return text;
  // The data ended before a 0 byte: convert a terminated copy, so that no
  // scan or conversion runs past the end of the data.
  *copy = static_cast<char*>(std::malloc(static_cast<std::size_t>(taken) + 1));
  TOLV_REQUIRE(*copy != nullptr);
  std::memcpy(*copy, text, static_cast<std::size_t>(taken));
  (*copy)[taken] = 0;
  return *copy;
}

DataStream& TolvData::ReadString(TolvString& text) {
  TOLV_REQUIRE(text.IsValid());
  text.Assign(nullptr);
  TOLV_REQUIRE(text.IsValid() && text.m_nCount == 0);
  IsValid();
  char* copy = nullptr;
  const char* narrow = TakeTerminatedText(&copy);
  const std::size_t n = NarrowLength(narrow);
  // Request fields are short: converting them on the stack and appending the
  // result straight away spares two heap blocks per text (the converted copy
  // and a temporary string), which under Wine cost more than the
  // conversion. The text and the target's growth are the same.
  WCHAR local[kStackTextUnits];
  WCHAR* wide = n < kStackTextUnits ? local : new (std::nothrow) WCHAR[n + 1];
  TOLV_REQUIRE(wide != nullptr);
  ConvertToWide(narrow, n, ResolveForReading(narrow, m_nCodePage), wide);
  text.Append(wide, -1);
  if (wide != local) delete[] wide;
  std::free(copy);
  IsValid();
  return *this;
}

DataStream& TolvData::ReadWideCopy(WCHAR** out) {
  IsValid();
  TOLV_REQUIRE(out != nullptr);
  char* copy = nullptr;
  const char* narrow = TakeTerminatedText(&copy);
  *out = CodePageToWideMalloc(narrow, ResolveForReading(narrow, m_nCodePage));
  std::free(copy);
  IsValid();
  return *this;
}

INT WideToCodePage(const WCHAR* text, char* buffer, INT size, INT codePage) {
  TOLV_REQUIRE(text != nullptr && buffer != nullptr && size > 0);
  TOLV_REQUIRE(codePage != kDetect);
  // UTF-8 represents every character and takes no default character. For
  // the others the default character is "?"; where the code page's own is
  // "?" already we let the platform use it, since an explicit one sends the
  // conversion down a far slower path for the same bytes.
  const bool utf8 = IsUtf8(codePage);
  const char* defaultChar = utf8 || OwnDefaultIsQuestionMark(codePage) ? nullptr : "?";
  // The whole buffer, not just its first byte: after a failed conversion the
  // bytes past what was converted must not end up inside the text.
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  const int written = WideCharToMultiByte(static_cast<UINT>(codePage), 0, text, -1, buffer, size,
                                          defaultChar, nullptr);
  if (written > 0 && buffer[written - 1] == 0) return written - 1;
  // Too small (or refused): keep what fits and end the text at the last byte,
  // for UTF-8 before a sequence that did not fit whole.
  INT end = size - 1;
  if (utf8) {
    while (end > 0 && (static_cast<BYTE>(buffer[end]) & 0xC0) == 0x80) --end;
  }
  buffer[end] = 0;
  return static_cast<INT>(std::strlen(buffer));
}

WCHAR* CodePageToWide(const char* text, INT codePage) {
  const std::size_t n = NarrowLength(text);
  auto* out = new (std::nothrow) WCHAR[n + 1];
  TOLV_REQUIRE(out != nullptr);
  ConvertToWide(text, n, ResolveForReading(text, codePage), out);
  return out;
}

WCHAR* CodePageToWideMalloc(const char* text, INT codePage) {
  const std::size_t n = NarrowLength(text);
  auto* out = static_cast<WCHAR*>(std::malloc((n + 1) * sizeof(WCHAR)));
  if (out == nullptr) return nullptr;
  ConvertToWide(text, n, codePage, out);
  return out;
}

INT DetectUtf8(const char* text) {
  TOLV_REQUIRE(text != nullptr);
  const auto* p = reinterpret_cast<const BYTE*>(text);
  bool multibyte = false;
  while (*p != 0) {
    const BYTE lead = *p++;
    if (lead < 0x80) continue;
    int continuations;
    if (lead <= 0xBF) return 0;  // a continuation byte where a character starts
    if (lead <= 0xDF) {
      continuations = 1;
    } else if (lead <= 0xEF) {
      continuations = 2;
    } else if (lead <= 0xF7) {
      continuations = 3;
    } else {
      return 0;
    }
    // The terminator is not a continuation byte, so this stops at it.
    for (; continuations > 0; --continuations) {
      if ((*p & 0xC0) != 0x80) return 0;
      ++p;
    }
    multibyte = true;
  }
  return multibyte ? 8 : 7;
}
