#include "stream/codepage_stream.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/fail_stop.h"
#include "text/tolv_string.h"

namespace {

constexpr INT kUtf8 = 65001;
constexpr INT kDetect = -1;

const WCHAR kEmptyWide[1] = {0};

// Texts up to these sizes (units read, bytes written) are converted on the
// stack: request fields are short, and under Wine a heap block costs more
// than their conversion.
constexpr INT kStackTextUnits = 512;
constexpr INT kStackTextBytes = 2048;

bool IsUtf8(INT codePage) {
  // CP_ACP is UTF-8 too on a system whose ANSI code page is set to UTF-8.
  return codePage == kUtf8 || (codePage == 0 && GetACP() == static_cast<UINT>(kUtf8));
}

// The structural UTF-8 test over bytes [p, end), none of them 0; the end
// counts as the terminator.
INT DetectUtf8Span(const BYTE* p, const BYTE* end) {
  bool multibyte = false;
  while (p != end) {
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
    for (; continuations > 0; --continuations) {
      if (p == end || (*p & 0xC0) != 0x80) return 0;
      ++p;
    }
    multibyte = true;
  }
  return multibyte ? 8 : 7;
}

INT ResolveForReading(const char* text, INT length, INT codePage) {
  if (codePage != kDetect) return codePage;
  const auto* bytes = reinterpret_cast<const BYTE*>(text);
  return DetectUtf8Span(bytes, bytes + length) != 0 ? kUtf8 : 0;
}

// Converts exactly `length` bytes (none of them 0, terminator not included)
// into `out`, which has room for `length` units: no byte sequence yields more
// units than it has bytes. Returns the units written; 0 for the empty text
// and for a code page the platform rejects (the empty text).
INT ConvertToWide(const char* text, INT length, INT codePage, WCHAR* out) {
  if (length == 0) return 0;
  const int written = MultiByteToWideChar(static_cast<UINT>(codePage), 0, text, length, out, length);
  return written > 0 && written <= length ? written : 0;
}

// A buffer of `count` units: on the stack up to Local units, else from the
// heap (a failed allocation ends the process).
template <class Unit, INT Local>
class Scratch {
 public:
  explicit Scratch(INT count) {
    if (count > Local) {
      m_pHeap.reset(new (std::nothrow) Unit[static_cast<std::size_t>(count)]);
      TOLV_REQUIRE(m_pHeap != nullptr);
    }
  }
  Unit* Get() { return m_pHeap ? m_pHeap.get() : m_aLocal; }

 private:
  Unit m_aLocal[Local];
  std::unique_ptr<Unit[]> m_pHeap;
};

// The converted text being read, and the bytes of a text being written.
using WideScratch = Scratch<WCHAR, kStackTextUnits>;
using NarrowScratch = Scratch<char, kStackTextBytes>;

// A code page of one byte per character (Windows-1252 and the like): every
// byte becomes exactly one UTF-16 unit.
bool AskIsSingleByte(INT codePage) {
  if (IsUtf8(codePage)) return false;
  CPINFO info{};
  return GetCPInfo(static_cast<UINT>(codePage), &info) != FALSE && info.MaxCharSize == 1;
}

bool IsSingleByte(INT codePage) {
  // The ANSI code page (0, every read of this program) is the system's for
  // the whole life of the process: asked once.
  if (codePage == 0) {
    static const bool ansi = AskIsSingleByte(0);
    return ansi;
  }
  return AskIsSingleByte(codePage);
}

bool AskOwnDefaultIsQuestionMark(INT codePage) {
  CPINFO info{};
  return GetCPInfo(static_cast<UINT>(codePage), &info) != FALSE && info.DefaultChar[0] == '?' &&
         info.DefaultChar[1] == 0;
}

bool OwnDefaultIsQuestionMark(INT codePage) {
  // The ANSI code page (0, every write of this program) is the system's
  // for the whole life of the process: asked once.
  if (codePage == 0) {
    static const bool ansi = AskOwnDefaultIsQuestionMark(0);
    return ansi;
  }
  return AskOwnDefaultIsQuestionMark(codePage);
}

std::size_t NarrowLength(const char* text) {
  TOLV_REQUIRE(text != nullptr);
  const std::size_t n = std::strlen(text);
  TOLV_REQUIRE(n < static_cast<std::size_t>(INT_MAX));
  return n;
}

// WideToCodePage over a text of `units` code units, its terminator included
// (-1: found by the platform).
INT ConvertToCodePage(const WCHAR* text, INT units, char* buffer, INT size, INT codePage) {
  TOLV_REQUIRE(text != nullptr && buffer != nullptr && size > 0);
  TOLV_REQUIRE(codePage != kDetect);
  // UTF-8 represents every character and takes no default character. For
  // the others the default character is "?"; where the code page's own is
  // "?" already we let the platform use it, since an explicit one sends the
  // conversion down a far slower path for the same bytes.
  const bool utf8 = IsUtf8(codePage);
  const char* defaultChar = utf8 || OwnDefaultIsQuestionMark(codePage) ? nullptr : "?";
  buffer[0] = 0;
  const int written =
      WideCharToMultiByte(static_cast<UINT>(codePage), 0, text, units, buffer, size, defaultChar, nullptr);
  if (written > 0 && buffer[written - 1] == 0) return written - 1;
  // Too small (or refused). What the platform left past the converted bytes
  // is unknown, so convert again into a zeroed buffer: then what fits is
  // kept and nothing else ends up inside the text.
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  WideCharToMultiByte(static_cast<UINT>(codePage), 0, text, units, buffer, size, defaultChar, nullptr);
  // End the text at the last byte, for UTF-8 before a sequence that did not
  // fit whole.
  INT end = size - 1;
  if (utf8) {
    while (end > 0 && (static_cast<BYTE>(buffer[end]) & 0xC0) == 0x80) --end;
  }
  buffer[end] = 0;
  return static_cast<INT>(std::strlen(buffer));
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
  WriteConverted(bare ? kEmptyWide : text.m_pText, bare ? 0 : text.m_nCount, IsUtf8(m_nCodePage) ? 4 : 2);
  return *this;
}

DataStream& TolvData::WriteWideText(const WCHAR* text) {
  IsValid();
  const WCHAR* wide = text == nullptr ? kEmptyWide : text;
  TOLV_REQUIRE(m_nCodePage != kDetect);
  WriteConverted(wide, lstrlenW(wide), IsUtf8(m_nCodePage) ? 3 : 2);
  IsValid();
  return *this;
}

void TolvData::WriteConverted(const WCHAR* text, INT length, INT bytesPerUnit) {
  // The text's length is known: the conversion takes it and its terminator
  // by count, and its answer gives the bytes to append, so nothing is
  // scanned again.
  const INT size = ConversionBufferSize(length, bytesPerUnit);
  NarrowScratch buffer(size);
  const INT end = ConvertToCodePage(text, length + 1, buffer.Get(), size, m_nCodePage);
  IsValid();
  WriteBytes(buffer.Get(), end + 1);
  IsValid();
}

TolvData::InPlaceText TolvData::TakeText() {
  // As ReadTextRef takes it; a last text without its 0 byte ends at the end
  // of the data, its length says so, and no conversion looks further.
  INT length = 0;
  const char* text = TakeNarrowText(false, &length);
  return {text, length};
}

DataStream& TolvData::ReadString(TolvString& text) {
  TOLV_REQUIRE(text.IsValid());
  text.Empty();
  TOLV_REQUIRE(text.IsValid() && text.m_nCount == 0);
  IsValid();
  // One conversion of exactly the text's bytes. A text in a code page of one
  // byte per character has as many units as bytes: it is converted straight
  // into the target, grown by exactly that many. Any other text is converted
  // into a scratch buffer (on the stack when short) and copied once; the
  // target grows by exactly the units converted.
  const InPlaceText narrow = TakeText();
  const INT codePage = ResolveForReading(narrow.m_sText, narrow.m_nLength, m_nCodePage);
  if (IsSingleByte(codePage)) {
    text.AppendInPlace(narrow.m_nLength, [&narrow, codePage](WCHAR* at, INT room) {
      return ConvertToWide(narrow.m_sText, room, codePage, at);
    });
  } else {
    WideScratch wide(narrow.m_nLength);
    text.AppendUnits(wide.Get(), ConvertToWide(narrow.m_sText, narrow.m_nLength, codePage, wide.Get()));
  }
  IsValid();
  return *this;
}

DataStream& TolvData::ReadWideCopy(WCHAR** out) {
  IsValid();
  TOLV_REQUIRE(out != nullptr);
  const InPlaceText narrow = TakeText();
  const INT codePage = ResolveForReading(narrow.m_sText, narrow.m_nLength, m_nCodePage);
  // Sized in 64 bits and checked: in a 32-bit process a text of 2 GiB - 1
  // bytes would otherwise ask for a block of 0 bytes and be written past it.
  const INT bytes = ConversionBufferSize(narrow.m_nLength, static_cast<std::int64_t>(sizeof(WCHAR)));
  auto* copy = static_cast<WCHAR*>(std::malloc(static_cast<std::size_t>(bytes)));
  if (copy != nullptr) copy[ConvertToWide(narrow.m_sText, narrow.m_nLength, codePage, copy)] = 0;
  *out = copy;
  IsValid();
  return *this;
}

INT WideToCodePage(const WCHAR* text, char* buffer, INT size, INT codePage) {
  return ConvertToCodePage(text, -1, buffer, size, codePage);
}

WCHAR* CodePageToWide(const char* text, INT codePage) {
  const auto length = static_cast<INT>(NarrowLength(text));
  auto* out = new (std::nothrow) WCHAR[static_cast<std::size_t>(length) + 1];
  TOLV_REQUIRE(out != nullptr);
  out[ConvertToWide(text, length, ResolveForReading(text, length, codePage), out)] = 0;
  return out;
}

WCHAR* CodePageToWideMalloc(const char* text, INT codePage) {
  const auto length = static_cast<INT>(NarrowLength(text));
  auto* out = static_cast<WCHAR*>(std::malloc((static_cast<std::size_t>(length) + 1) * sizeof(WCHAR)));
  if (out == nullptr) return nullptr;
  out[ConvertToWide(text, length, codePage, out)] = 0;
  return out;
}

INT DetectUtf8(const char* text) {
  TOLV_REQUIRE(text != nullptr);
  const auto* bytes = reinterpret_cast<const BYTE*>(text);
  return DetectUtf8Span(bytes, bytes + std::strlen(text));
}
