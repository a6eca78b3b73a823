#include "text/wide_format.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/fail_stop.h"

// The rules below follow what wvsprintfW does, found by running it side by
// side with this formatter; where it surprised us the rule says so.
namespace {

enum class Size { kDefault, kShort, kLong, k32, k64 };

struct ConversionSpecifier {
  bool left = false;   // '-'
  bool alt = false;    // '#': 0x / 0X before hexadecimal digits
  bool zero = false;   // '0'
  // Width and precision are read as unsigned 32-bit numbers that wrap, as
  // the platform reads them: "%4294967297d" has width 1.
  std::uint32_t width = 0;
  std::uint32_t precision = 0;  // 0 (or "." alone) means none
  Size size = Size::kDefault;
};

// Bounded output: counts every unit produced, stores only what fits before
// the terminator's place.
class Output {
 public:
  Output(WCHAR* buffer, int capacity) : m_pBuffer(buffer), m_nCapacity(capacity) {}

  void Put(WCHAR unit) {
    if (m_nLen < static_cast<std::int64_t>(m_nCapacity) - 1) m_pBuffer[m_nLen] = unit;
    ++m_nLen;
  }
  // Put of each unit in turn until Full(), in one copy.
  void PutRun(const WCHAR* units, std::uint64_t count) {
    if (count == 0 || Full()) return;
    const std::uint64_t room = Room();
    const std::uint64_t stored = count < room ? count : room;
    if (stored != 0) std::memcpy(m_pBuffer + m_nLen, units, static_cast<std::size_t>(stored) * sizeof(WCHAR));
    m_nLen += static_cast<std::int64_t>(stored);
    // Capacity 1 stores nothing, yet counts the first unit as Put does.
    if (stored < count && !Full()) Put(units[stored]);
  }
  void Repeat(WCHAR unit, std::uint64_t times) {
    for (std::uint64_t i = 0; i < times && !Full(); ++i) Put(unit);
  }
  // Once capacity - 1 units are out the result can no longer change.
  bool Full() const { return m_nLen > 0 && m_nLen >= static_cast<std::int64_t>(m_nCapacity) - 1; }
  // Units that can still be stored before the terminator's place.
  std::uint32_t Room() const {
    const std::int64_t room = static_cast<std::int64_t>(m_nCapacity) - 1 - m_nLen;
    return room > 0 ? static_cast<std::uint32_t>(room) : 0u;
  }

  int Finish() {
    if (m_nLen == 0) {
      m_pBuffer[0] = 0;
      return 0;
    }
    if (Full()) {
      m_pBuffer[m_nCapacity - 1] = 0;
      return m_nCapacity;
    }
    m_pBuffer[m_nLen] = 0;
    return static_cast<int>(m_nLen);
  }

 private:
  WCHAR* m_pBuffer;
  int m_nCapacity;
  std::int64_t m_nLen = 0;
};

// Near the end of the buffer the platform shortens width and precision to
// the room that is left, so that what is stored is the start of the text or
// number itself: "%8d" of -12 with room for 3 stores "-12", not spaces.
void ClipToRoom(ConversionSpecifier& conversion, const Output& out) {
  const std::uint32_t room = out.Room();
  if (room == 0) return;  // capacity 1: nothing is stored either way
  if (conversion.width > room) conversion.width = room;
  if (conversion.precision > room) conversion.precision = room;
}

bool IsDigit(WCHAR c) { return c >= '0' && c <= '9'; }

std::uint32_t ReadNumber(const WCHAR*& f) {
  std::uint32_t value = 0;
  while (IsDigit(*f)) {
    value = value * 10u + static_cast<std::uint32_t>(*f - '0');
    ++f;
  }
  return value;
}

// One character of ANSI text (two bytes for a lead byte with a trail byte)
// as one UTF-16 unit.
int WidenAnsi(const char* text, std::uint64_t available, WCHAR* out) {
  int bytes = 1;
  if (available >= 2 && text[1] != 0 && IsDBCSLeadByte(static_cast<BYTE>(text[0]))) bytes = 2;
  if (MultiByteToWideChar(CP_ACP, 0, text, bytes, out, 1) != 1) *out = static_cast<WCHAR>('?');
  return bytes;
}

// Space padding for text and characters: '0' does not apply to them.
void PadText(Output& out, const ConversionSpecifier& conversion, std::uint64_t length, bool before) {
  if (conversion.left == before) return;
  if (conversion.width > length) out.Repeat(static_cast<WCHAR>(' '), conversion.width - length);
}

const WCHAR kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};

void PutWideText(Output& out, const ConversionSpecifier& conversion, const WCHAR* text) {
  if (text == nullptr) text = kNull;
  // Precision bounds the read as well as the output. So does the room left:
  // one unit past it (or past the width, if that is wider) fills the buffer,
  // and the rest of a long text could not change what is stored.
  const std::uint64_t room = out.Room();
  const std::uint64_t enough = (conversion.width > room ? conversion.width : room) + 1;
  std::uint64_t length = 0;
  while ((conversion.precision == 0 || length < conversion.precision) && length < enough && text[length] != 0) ++length;
  PadText(out, conversion, length, true);
  out.PutRun(text, length);
  PadText(out, conversion, length, false);
}

// Narrow text widened as the ANSI code page says, as one run: a character
// of several bytes (a double-byte pair, a UTF-8 sequence) becomes the units
// the code page gives it, not one '?' per byte. Small runs are widened on
// the stack; longer ones in a heap block.
class WidenedRun {
 public:
  WidenedRun(const char* text, std::uint64_t bytes) {
    if (bytes == 0) return;
    const int length = static_cast<int>(bytes);
    const int units = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (units <= 0) {
      FillUnknown(bytes);
      return;
    }
    WCHAR* place = Place(static_cast<std::uint64_t>(units));
    m_nUnits = static_cast<std::uint64_t>(MultiByteToWideChar(CP_ACP, 0, text, length, place, units));
    if (m_nUnits == 0) FillUnknown(bytes);
  }
  ~WidenedRun() { std::free(m_pHeap); }
  WidenedRun(const WidenedRun&) = delete;
  WidenedRun& operator=(const WidenedRun&) = delete;

  const WCHAR* Units() const { return m_pHeap != nullptr ? m_pHeap : m_aLocal; }
  std::uint64_t Count() const { return m_nUnits; }

 private:
  WCHAR* Place(std::uint64_t units) {
    if (units <= kLocalUnits) return m_aLocal;
    TOLV_REQUIRE(units <= SIZE_MAX / sizeof(WCHAR));
    m_pHeap = static_cast<WCHAR*>(std::malloc(static_cast<std::size_t>(units) * sizeof(WCHAR)));
    TOLV_REQUIRE(m_pHeap != nullptr);
    return m_pHeap;
  }
  // A run the code page refuses altogether: one '?' per byte.
  void FillUnknown(std::uint64_t bytes) {
    WCHAR* place = Place(bytes);
    for (std::uint64_t i = 0; i < bytes; ++i) place[i] = static_cast<WCHAR>('?');
    m_nUnits = bytes;
  }

  static constexpr std::uint64_t kLocalUnits = 256;
  WCHAR m_aLocal[kLocalUnits];
  WCHAR* m_pHeap = nullptr;
  std::uint64_t m_nUnits = 0;
};

// The most bytes one UTF-16 unit can take in any ANSI code page (three for
// a UTF-8 character of the basic plane; an ill-formed sequence of up to three
// bytes becomes one unit too), with a sequence cut at the end to spare.
constexpr std::uint64_t kMostBytesPerUnit = 3;
constexpr std::uint64_t kCutSequenceBytes = 4;

void PutNarrowText(Output& out, const ConversionSpecifier& conversion, const char* text) {
  if (text == nullptr) {
    PutWideText(out, conversion, kNull);
    return;
  }
  // As for wide text, the read stops where the rest could no longer change
  // what is stored: once the bytes read give more units than the room left
  // (or the width) can use. Precision counts bytes.
  const std::uint64_t room = out.Room();
  const std::uint64_t enough = (conversion.width > room ? conversion.width : room) + 1;
  const std::uint64_t readLimit = enough * kMostBytesPerUnit + kCutSequenceBytes;
  std::uint64_t bytes = 0;
  const std::uint64_t mostBytes = readLimit < INT_MAX ? readLimit : INT_MAX;  // the platform's length is an int
  while ((conversion.precision == 0 || bytes < conversion.precision) && bytes < mostBytes && text[bytes] != 0) ++bytes;
  const WidenedRun run(text, bytes);
  PadText(out, conversion, run.Count(), true);
  out.PutRun(run.Units(), run.Count());
  PadText(out, conversion, run.Count(), false);
}

void PutChar(Output& out, const ConversionSpecifier& conversion, WCHAR unit) {
  PadText(out, conversion, 1, true);
  out.Put(unit);  // a 0 unit too: it is stored and counted
  PadText(out, conversion, 1, false);
}

// Numbers. The platform's precision counts the sign ("%.3d" of -5 is "-05"),
// and its 0x prefix stands outside width and precision ("%#8x" of 0xab is
// six spaces and 0xab; "%#08x" is 0x000000ab); '0' still pads when a
// precision is given.
void PutNumber(Output& out, const ConversionSpecifier& conversion, bool negative, std::uint64_t magnitude, unsigned base,
               bool upper) {
  WCHAR digits[24];
  int count = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[count++] = static_cast<WCHAR>(set[magnitude % base]);
    magnitude /= base;
  } while (magnitude != 0);

  const std::uint64_t core = static_cast<std::uint64_t>(count) + (negative ? 1 : 0);
  const std::uint64_t precisionZeros = conversion.precision > core ? conversion.precision - core : 0;
  const std::uint64_t body = core + precisionZeros;
  const std::uint64_t pad = conversion.width > body ? conversion.width - body : 0;
  const bool prefix = conversion.alt && base == 16;

  if (!conversion.left && !conversion.zero) out.Repeat(static_cast<WCHAR>(' '), pad);
  if (prefix) {
    out.Put(static_cast<WCHAR>('0'));
    out.Put(static_cast<WCHAR>(upper ? 'X' : 'x'));
  }
  if (negative) out.Put(static_cast<WCHAR>('-'));
  out.Repeat(static_cast<WCHAR>('0'), precisionZeros + (!conversion.left && conversion.zero ? pad : 0));
  while (count > 0 && !out.Full()) out.Put(digits[--count]);
  if (conversion.left) out.Repeat(static_cast<WCHAR>(' '), pad);
}

// Integer arguments: h changes nothing for numbers on the platform (it reads
// 32 bits: "%hd" of 0x12345 is 74565), l and I32 read 32 bits, I64 and a
// lone I read 64 bits.
bool Reads64(Size size) { return size == Size::k64; }

}  // namespace

int FormatWideV(WCHAR* buffer, int capacity, const WCHAR* format, va_list args) {
  TOLV_REQUIRE(format != nullptr);
  if (capacity <= 0) return 0;
  TOLV_REQUIRE(buffer != nullptr);

  Output out(buffer, capacity);
  const WCHAR* f = format;
  while (*f != 0 && !out.Full()) {
    if (*f != '%') {
      // Literal text up to the next conversion, in one run.
      const WCHAR* run = f;
      while (*f != 0 && *f != '%') ++f;
      out.PutRun(run, static_cast<std::uint64_t>(f - run));
      continue;
    }
    ++f;
    if (*f == '%') {  // only directly after the '%'; "%5%" is no percent sign
      out.Put(*f++);
      continue;
    }

    // %[-][#][0][width][.precision][size]type, each flag at most once and in
    // that order: "%0-5d" prints "-5d".
    ConversionSpecifier conversion;
    if (*f == '-') {
      conversion.left = true;
      ++f;
    }
    if (*f == '#') {
      conversion.alt = true;
      ++f;
    }
    if (*f == '0') {
      conversion.zero = true;
      ++f;
    }
    conversion.width = ReadNumber(f);
    if (*f == '.') {
      ++f;
      conversion.precision = ReadNumber(f);
    }
    if (*f == 'l' || *f == 'w') {
      conversion.size = Size::kLong;
      ++f;
    } else if (*f == 'h') {
      conversion.size = Size::kShort;
      ++f;
    } else if (*f == 'I') {
      ++f;
      if (f[0] == '6' && f[1] == '4') {
        conversion.size = Size::k64;
        f += 2;
      } else if (f[0] == '3' && f[1] == '2') {
        conversion.size = Size::k32;
        f += 2;
      } else {
        conversion.size = sizeof(void*) == 8 ? Size::k64 : Size::k32;
      }
    }

    ClipToRoom(conversion, out);
    const WCHAR type = *f;
    // Which text or character kind: h makes it narrow, l or w wide, and
    // without either the case of the type decides.
    const bool narrow = conversion.size == Size::kShort || (conversion.size != Size::kLong && (type == 'S' || type == 'C'));
    switch (type) {
      case 's':
      case 'S':
        if (narrow) {
          PutNarrowText(out, conversion, va_arg(args, const char*));
        } else {
          PutWideText(out, conversion, va_arg(args, const WCHAR*));
        }
        break;
      case 'c':
      case 'C': {
        const int value = va_arg(args, int);
        if (narrow) {
          const char narrowUnit = static_cast<char>(value);
          WCHAR unit = 0;
          WidenAnsi(&narrowUnit, 1, &unit);
          PutChar(out, conversion, unit);
        } else {
          PutChar(out, conversion, static_cast<WCHAR>(value));
        }
        break;
      }
      case 'd':
      case 'i': {
        const std::int64_t value =
            Reads64(conversion.size) ? static_cast<std::int64_t>(va_arg(args, long long)) : va_arg(args, int);
        const std::uint64_t magnitude = value < 0 ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        PutNumber(out, conversion, value < 0, magnitude, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        const std::uint64_t value = Reads64(conversion.size) ? static_cast<std::uint64_t>(va_arg(args, unsigned long long))
                                                       : va_arg(args, unsigned int);
        PutNumber(out, conversion, false, value, type == 'u' ? 10 : 16, type == 'X');
        break;
      }
      case 'p': {
        // A pointer is upper-case hexadecimal in exactly 16 zero-padded digits
        // on x64, 8 on x86: the width given is replaced, a precision still applies.
        ConversionSpecifier pointer = conversion;
        pointer.width = 2 * sizeof(void*);
        pointer.zero = true;
        ClipToRoom(pointer, out);
        PutNumber(out, pointer, false, reinterpret_cast<std::uintptr_t>(va_arg(args, void*)), 16, true);
        break;
      }
      default:
        // Not a conversion (also the format's end, or a '%' after flags): the
        // platform right-justifies nothing in width less precision spaces,
        // consumes no argument and goes on with this character as text.
        if (!conversion.left && conversion.width > conversion.precision) out.Repeat(static_cast<WCHAR>(' '), conversion.width - conversion.precision);
        continue;
    }
    ++f;
  }
  return out.Finish();
}

// NOLINTNEXTLINE(cert-dcl50-cpp): wsprintf's shape; the arguments go on to FormatWideV as a va_list
int FormatWide(WCHAR* buffer, int capacity, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = FormatWideV(buffer, capacity, format, args);
  va_end(args);
  return result;
}
