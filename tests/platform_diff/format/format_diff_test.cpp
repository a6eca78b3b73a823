// Our FormatWide with capacity 1024 against the platform's wsprintfW, which
// always assumes a buffer of 1024 characters. Both get the same arguments and
// buffers full of the same canary; every unit of both buffers and both
// results must agree, so a stray write past the output shows too.
//
// What the platform does that surprised us, and ours now does the same:
// - output of 1023 characters or more returns 1024 (not the 1023 stored);
// - a null %s or %S prints "(null)", cut by precision and padded by width;
// - h does not shorten integers: "%hd" of 0x12345 prints 74565;
// - precision of a number counts its sign: "%.3d" of -5 is "-05";
// - the 0x of '#' stands outside width and precision, and '0' pads even
//   with a precision: "%#8x" of 0xab is six spaces and 0xab;
// - %p is 16 upper-case digits, zero-padded, whatever the width; '-' pads
//   those 16 with spaces instead; a precision still widens it;
// - flags count only in the order '-', '#', '0'; a character that is no
//   conversion (also a '%' after flags, and the format's end) is printed as
//   text after width less precision spaces (none when left-justified), and
//   takes no argument;
// - width and precision wrap at 32 bits; a %c of 0 is stored and counted.
// The one difference we keep is in KnownDifferences below.
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/fail_stop_test.h"
#include "tests/support/wide_text.h"
#include "text/wide_format.h"

namespace {

constexpr wchar_t kCanary = 0x7777;
constexpr int kUnits = 1100;

// n units of a buffer, printed.
std::string Show(const wchar_t* text, int n) { return Printable(text, static_cast<std::size_t>(n)); }

struct Outputs {
  wchar_t real[kUnits];
  wchar_t ours[kUnits];
  int realResult;
  int ourResult;
};

template <typename... Args>
void FormatBoth(Outputs& o, const wchar_t* format, Args... args) {
  for (int i = 0; i < kUnits; ++i) o.real[i] = o.ours[i] = kCanary;
  o.realResult = wsprintfW(o.real, format, args...);
  o.ourResult = FormatWide(o.ours, 1024, format, args...);
}

template <typename... Args>
::testing::AssertionResult Same(const wchar_t* format, Args... args) {
  static Outputs o;
  FormatBoth(o, format, args...);
  int first = -1;
  for (int i = 0; i < kUnits && first < 0; ++i) {
    if (o.real[i] != o.ours[i]) first = i;
  }
  if (first < 0 && o.realResult == o.ourResult) return ::testing::AssertionSuccess();
  const int from = first < 0 ? 0 : (first > 20 ? first - 20 : 0);
  const int shown = 60;
  return ::testing::AssertionFailure()
         << "format \"" << Show(format, lstrlenW(format)) << "\": real returned " << o.realResult << ", ours "
         << o.ourResult << "; first different unit " << first << "\n  real from " << from << ": "
         << Show(o.real + from, shown) << "\n  ours from " << from << ": " << Show(o.ours + from, shown);
}

void* Pointer(unsigned long long value) { return reinterpret_cast<void*>(value); }

const wchar_t* const kNullWide = nullptr;
const char* const kNullNarrow = nullptr;

TEST(FormatDiff, Text) {
  EXPECT_TRUE(Same(L"%s|%S|%hs|%ls|%hS|%lS|%ws", L"w", "n", "n", L"w", "n", L"w", L"w"));
  EXPECT_TRUE(Same(L"[%s][%S][%hs][%ls]", kNullWide, kNullNarrow, kNullNarrow, kNullWide));
  EXPECT_TRUE(Same(L"[%.2s][%.3S][%8s][%-8S][%2.8s][%8.7s]", kNullWide, kNullNarrow, kNullWide, kNullNarrow,
                   kNullWide, kNullWide));
  EXPECT_TRUE(Same(L"[%5s][%-5s][%.2s][%5.2s][%-6.2s][%05s]", L"abc", L"abc", L"abc", L"abc", L"abc", L"abc"));
  EXPECT_TRUE(Same(L"[%.0s][%.s][%3s][%5.3s][%-5.3s]", L"abc", L"abc", L"abcdef", L"a", L"b"));
  EXPECT_TRUE(Same(L"[%-5S][%5S][%.1S][%05S][%5.3S]", "ab", "ab", "ab", "ab", "d"));
  EXPECT_TRUE(Same(L"[%5s][%-5s][%5.2s][%.2s]", L"", L"", L"", L""));
  EXPECT_TRUE(Same(L"[%I64s][%Is]", L"w", L"w"));
}

// Narrow text widened as the platform's MultiByteToWideChar widens it,
// whole characters at a time; and as the platform's wvsprintfW widens it
// under Wine, one byte at a time.
std::wstring Widened(const char* text, std::size_t bytes) {
  if (bytes == 0) return std::wstring();
  const int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(bytes), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(bytes), out.data(), units);
  return out;
}

std::wstring WidenedByteByByte(const char* text) {
  std::wstring out;
  for (const char* p = text; *p != 0; ++p) {
    wchar_t unit = 0;
    if (MultiByteToWideChar(CP_ACP, 0, p, 1, &unit, 1) != 1) unit = L'?';
    out.push_back(unit);
  }
  return out;
}

::testing::AssertionResult Compare(const Outputs& o, const std::string& what) {
  int first = -1;
  for (int i = 0; i < kUnits && first < 0; ++i) {
    if (o.real[i] != o.ours[i]) first = i;
  }
  if (first < 0 && o.realResult == o.ourResult) return ::testing::AssertionSuccess();
  const int from = first < 0 ? 0 : (first > 20 ? first - 20 : 0);
  return ::testing::AssertionFailure() << what << ": real returned " << o.realResult << ", ours " << o.ourResult
                                       << "; first different unit " << first << "\n  real from " << from << ": "
                                       << Show(o.real + from, 60) << "\n  ours from " << from << ": "
                                       << Show(o.ours + from, 60);
}

// Ours with `narrowFormat` over (prefix, text) against the platform's
// wsprintfW with `wideFormat` over (prefix, the first `bytes` of text
// widened whole): the same output, unit for unit.
::testing::AssertionResult SameAsWidened(const wchar_t* narrowFormat, const wchar_t* wideFormat, const wchar_t* prefix,
                                         const char* text, std::size_t bytes) {
  static Outputs o;
  const std::wstring widened = Widened(text, bytes);
  for (int i = 0; i < kUnits; ++i) o.real[i] = o.ours[i] = kCanary;
  o.realResult = wsprintfW(o.real, wideFormat, prefix, widened.c_str());
  o.ourResult = FormatWide(o.ours, 1024, narrowFormat, prefix, text);
  return Compare(o, "format \"" + Show(narrowFormat, lstrlenW(narrowFormat)) + "\"");
}

// Narrow text in the ANSI code page this run has: 1252 by default, and the
// same cases again with 65001 (TOLV_EXPECT_ACP names the page a run is for).
// In 1252 every byte is one character and ours matches wvsprintfW exactly.
// In 65001 a character takes up to four bytes: ours widens whole characters,
// as MultiByteToWideChar does, where the platform's wvsprintfW under Wine
// widens each byte alone (every non-ASCII byte becomes U+FFFD). Precision
// counts bytes in both.
TEST(FormatDiff, NarrowTextInTheAnsiCodePage) {
  char expected[16] = "";
  if (GetEnvironmentVariableA("TOLV_EXPECT_ACP", expected, sizeof expected) > 0) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(atoi(expected))) << "this run was meant for another ANSI code page";
  }
  const bool utf8 = GetACP() == CP_UTF8;
  const char* const texts[] = {
      "plain",
      "h\xC3\xA9llo",                 // e acute in UTF-8
      "\xE4\xB8\xAD\xE6\x96\x87",       // two CJK characters
      "\xF0\x9F\x98\x80!",             // outside the basic plane: a surrogate pair
      "a\xC3",                         // a sequence cut by the terminator
      "\xE4\xB8x",                     // a sequence cut by an ASCII byte
      "\xFF\xFE\x80\xBF",               // bytes that start nothing
      "\xED\xA0\x80",                  // an encoded surrogate
      "\xC0\xAF",                      // an overlong form
      "\x80\x81\x8d\x8f\x90\x9d\x9f\xa0\xe9\xff",
  };
  struct Form {
    const wchar_t* narrow;
    const wchar_t* wide;
    std::size_t precision;  // bytes; 0 for none
  };
  const Form forms[] = {{L"%s[%S]", L"%s[%s]", 0},   {L"%s[%hs]", L"%s[%s]", 0},  {L"%s[%8S]", L"%s[%8s]", 0},
                        {L"%s[%-8S]", L"%s[%-8s]", 0}, {L"%s[%.1S]", L"%s[%s]", 1}, {L"%s[%.2S]", L"%s[%s]", 2},
                        {L"%s[%.3S]", L"%s[%s]", 3},   {L"%s[%.5S]", L"%s[%s]", 5}};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::size_t length = std::strlen(text);
    for (const Form& form : forms) {
      const std::size_t bytes = form.precision != 0 && form.precision < length ? form.precision : length;
      EXPECT_TRUE(SameAsWidened(form.narrow, form.wide, L"", text, bytes));
    }
    // A character: one byte, widened alone, by both.
    EXPECT_TRUE(Same(L"[%C][%hc]", text[0], text[1]));
    if (utf8) {
      // What the platform's own %S gives here: each byte widened alone.
      static Outputs o;
      for (int i = 0; i < kUnits; ++i) o.real[i] = o.ours[i] = kCanary;
      o.realResult = wsprintfW(o.real, L"[%S]", text);
      o.ourResult = wsprintfW(o.ours, L"[%s]", WidenedByteByByte(text).c_str());
      EXPECT_TRUE(Compare(o, "the platform's %S, byte by byte"));
    } else {
      EXPECT_TRUE(Same(L"[%S][%8S][%-8S][%.1S][%.2S][%.3S][%.5S]", text, text, text, text, text, text, text));
    }
  }
  // Long narrow texts, and ones that meet the end of the buffer.
  std::string cjk;
  for (int i = 0; i < 800; ++i) cjk += "\xE4\xB8\xAD";
  std::string mixed;
  for (int i = 0; i < 400; ++i) mixed += "a\xC3\xA9\xF0\x9F\x98\x80";
  const std::wstring t1000(1000, L'w');
  const std::wstring t1020(1020, L'w');
  for (const std::string* text : {&cjk, &mixed}) {
    EXPECT_TRUE(SameAsWidened(L"%s%S", L"%s%s", L"", text->c_str(), text->size()));
    EXPECT_TRUE(SameAsWidened(L"%s%S", L"%s%s", t1000.c_str(), text->c_str(), text->size()));
    EXPECT_TRUE(SameAsWidened(L"%s%30S", L"%s%30s", t1000.c_str(), text->c_str(), text->size()));
    EXPECT_TRUE(SameAsWidened(L"%s%.7S|", L"%s%s|", t1000.c_str(), text->c_str(), 7));
  }
  for (const char* text : {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "\xC3\xA9\xC3\xA9\xC3\xA9", "ab\xC3"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(SameAsWidened(L"%s%S", L"%s%s", t1020.c_str(), text, std::strlen(text)));
    EXPECT_TRUE(SameAsWidened(L"%s%5S", L"%s%5s", t1020.c_str(), text, std::strlen(text)));
  }
}

TEST(FormatDiff, Characters) {
  EXPECT_TRUE(Same(L"%c|%C|%hc|%lc|%hC|%lC|%wc|%wC", L'W', 'n', 'n', L'W', 'n', L'W', L'x', L'y'));
  EXPECT_TRUE(Same(L"[%c][%C][%hc][%C]", 0x12345, 0x1e9, 0x1e9, 0x80));
  EXPECT_TRUE(Same(L"[%3c][%-3c][%03c][%.0c][%5.3c][%-05c]", L'x', L'x', L'x', L'a', L'b', L'A'));
  EXPECT_TRUE(Same(L"[%c][%3c][%-3c][%C]", 0, 0, 0, 0));
  EXPECT_TRUE(Same(L"[%c]", 0xd800));
}

TEST(FormatDiff, Integers) {
  EXPECT_TRUE(Same(L"%d|%i|%d|%d|%u|%u", 42, -42, 0, INT_MIN, 4294967295u, -1));
  EXPECT_TRUE(Same(L"%x|%X|%#x|%#X|%#x|%#X|%x|%X", 0xbeefu, 0xbeefu, 0xbeefu, 0xbeefu, 0, 0, -1, -2));
  EXPECT_TRUE(Same(L"[%5d][%-5d][%05d][%-05d][%05d][%010d][%-10d]", 42, 42, 42, 42, -42, -123, -123));
  EXPECT_TRUE(Same(L"[%.5d][%.5d][%8.5d][%08.5d][%.0d][%.0d][%.d]", 42, -42, 42, 42, 0, 7, 0));
  EXPECT_TRUE(Same(L"[%.5d][%.6d][%7.5d][%07d][%-7.5d][%-07.5d]", -42, -42, -42, -42, -42, -42));
  EXPECT_TRUE(Same(L"[%3.5d][%08.3d][%-08.3d][%.2d][%.1d][%.3d]", 7, -7, -7, -5, -5, -5));
  EXPECT_TRUE(Same(L"[%.12d][%012d][%5.8d][%-3.1d][%2.6i]", INT_MIN, INT_MIN, -1, -12345, -12345));
  EXPECT_TRUE(Same(L"[%i][%5i][%-5i][%05i][%.3i]", -7, -7, -7, -7, -7));
  EXPECT_TRUE(Same(L"[%5u][%.3u][%12.11u][%-3.1u]", -1, 7, 4000000000u, 0));
  EXPECT_TRUE(Same(L"[%.5x][%#.5x][%#8x][%#08x][%08X][%-#08x][%-#0x][%-0x]", 0xab, 0xab, 0xab, 0xab, 0xab, 0xab,
                   0xab, 0xab));
  EXPECT_TRUE(Same(L"[%8.4x][%-8.4x][%08.4x][%#8.4x][%#08.4x]", 0xab, 0xab, 0xab, 0xab, 0xab));
  EXPECT_TRUE(Same(L"[%.3x][%#.3x][%#2x][%#02x][%#1x][%5.8x][%-3.1x][%2.6X]", 0, 0, 1, 0xabc, 0xabc, 1, 0xabcdef,
                   0xabcdef));
  EXPECT_TRUE(Same(L"[%#X][%#hx][%#lX]", 0xffffffffu, 0x1234, 0xab));
  // Size prefixes: h reads 32 bits like no prefix, l and w and I32 too; I64
  // reads 64 and I the width of a pointer. A 64-bit argument read as 32 bits
  // gives its low half on x64 (each argument has its own 8-byte slot); on x86
  // it fills two 4-byte slots, read in turn by the conversions that follow.
  EXPECT_TRUE(Same(L"%hd|%hu|%hx|%hd|%hX|%hu|%hd", 0x12345, 0x1ffff, 0xabcdef, 0x8000, 0xfffff, -1, -1));
  EXPECT_TRUE(Same(L"%ld|%lu|%lx|%li|%wd|%wx", 0x7fffffff, 0xffffffffu, 0xdeadbeefu, -1, 5, 0xab));
  EXPECT_TRUE(Same(L"[%I64x][%I64d][%I64u][%I64X][%Ix][%Id][%d]", 0x123456789abcLL, -5LL, -1LL, 0xabcdef0123LL,
                   static_cast<ULONG_PTR>(0x123456789abcULL), static_cast<INT_PTR>(-5), 7));
  EXPECT_TRUE(Same(L"[%I64u][%I64d][%I64d]", 0x8000000000000000ULL, 0x8000000000000000ULL, LLONG_MIN));
  EXPECT_TRUE(Same(L"[%x][%lx][%I32x][%d][%u]", 0x1234567890LL, 0x1234567890LL, 0x1234567890LL,
                   0xffffffff00000005LL, 0xffffffff00000005LL));
  EXPECT_TRUE(Same(L"[%.100d][%600d][%-600x]", 1, 2, 3));
}

TEST(FormatDiff, Pointers) {
  EXPECT_TRUE(Same(L"%p|%p|%p|%p", Pointer(0x1234), Pointer(0), Pointer(0x123456789abcULL), Pointer(~0ULL)));
  EXPECT_TRUE(Same(L"[%lp][%hp][%I64p][%8p][%30p][%5.3p][%.4p]", Pointer(0xabc), Pointer(0x123456789ULL), Pointer(0x12),
                   Pointer(0x12), Pointer(0x12), Pointer(0x12), Pointer(0x12)));
  EXPECT_TRUE(Same(L"[%-p][%-5p][%-30p][%-#p]", Pointer(0x12), Pointer(0x12), Pointer(0x12), Pointer(0x12)));
  EXPECT_TRUE(Same(L"[%#p][%020p][%#020p][%.20p][%#.20p]", Pointer(0x12), Pointer(0x12), Pointer(0x12), Pointer(0x12),
                   Pointer(0x12)));
}

TEST(FormatDiff, PercentSignsAndWhatIsNoConversion) {
  EXPECT_TRUE(Same(L"%%|%5%|%-5%|%%x|%%%%%d%%", 5));
  EXPECT_TRUE(Same(L"[%1%][%2%][%-1%][%-%][%0%][%#%][%h%][%.%][%l%][%.2%][%5.2%][%05%]"));
  EXPECT_TRUE(Same(L"[%k][%y][%w][%5q][%n][%o][%#o][%e|%f|%g][%*d][%+d][% d][%P][%L]", 7, 8));
  EXPECT_TRUE(Same(L"[%5k][%1k][%-1k][%-5k][%-k][%#k][%#5k][%0k][%.3k][%hk]"));
  EXPECT_TRUE(Same(L"[%5.2k][%5.7k][%-5.2k][%05.2k][%5.0k][%5.k][%#5.2k][%5.2lk][%5Ik]"));
  EXPECT_TRUE(Same(L"[%k%d][%e%d]", 7, 8));
  EXPECT_TRUE(Same(L"[%0-5d][%-05d][%#-8x][%0#8x][%--5d][%00005d][%##x][%0#x][%#-5x]", 1, 2, 3, 4, 5, 6, 7));
  EXPECT_TRUE(Same(L"[%lld][%I32d][%I][%Iq][%I6d][%hI64d][%lhd][%hld][%I3d]", 5, 6, 7, 8));
  EXPECT_TRUE(Same(L"[%lhs][%hls][%Ls]", L"w", "n", L"w"));
  for (const wchar_t* format : {L"abc%", L"abc%5", L"abc%1", L"abc%#5", L"abc%-", L"abc%#", L"abc%0", L"abc%.",
                                L"abc%.3", L"abc%l", L"abc%h", L"abc%-5", L"abc%05", L"abc%5.2", L"abc%5.9",
                                L"abc%-5.2", L"abc%5.2l", L"a%5b", L""}) {
    EXPECT_TRUE(Same(format));
  }
  EXPECT_TRUE(Same(L"[%4294967297d][%.4294967297d][%4294967296x]", 1, 2, 3));
}

// Output that reaches the 1024-character buffer: wsprintfW stores 1023
// characters and a terminator and returns 1024 once the output has 1023
// characters or more.
TEST(FormatDiff, CutAt1024) {
  std::wstring text;
  for (int i = 0; i < 1199; ++i) text += static_cast<wchar_t>(L'a' + i % 26);
  const std::wstring t1021 = text.substr(0, 1021), t1022 = text.substr(0, 1022), t1023 = text.substr(0, 1023);
  EXPECT_TRUE(Same(L"%s", text.c_str()));
  EXPECT_TRUE(Same(L"xy%sz", text.c_str()));
  EXPECT_TRUE(Same(L"%s", t1023.c_str()));
  EXPECT_TRUE(Same(L"%s", t1022.c_str()));
  for (const wchar_t* format : {L"%sab", L"%sa", L"%s%c", L"%s%5d", L"%s%d", L"%s%%%%", L"%s%x"}) {
    EXPECT_TRUE(Same(format, t1021.c_str(), 12));
    EXPECT_TRUE(Same(format, t1022.c_str(), 1));
  }
  EXPECT_TRUE(Same(L"%s%c", t1021.c_str(), 0));
  EXPECT_TRUE(Same(L"%s%c", t1022.c_str(), 0));
  EXPECT_TRUE(Same(L"%s%s", t1022.c_str(), L""));
  EXPECT_TRUE(Same(L"%s%s", t1022.c_str(), kNullWide));
  EXPECT_TRUE(Same(L"%s%S", t1022.c_str(), "qq"));
  EXPECT_TRUE(Same(L"%s%S", t1022.c_str(), kNullNarrow));
  EXPECT_TRUE(Same(L"%s%p", t1022.c_str(), Pointer(1)));
  EXPECT_TRUE(Same(L"%s%5", t1022.c_str()));
  EXPECT_TRUE(Same(L"%s%s", t1023.c_str(), L""));
  for (const wchar_t* format : {L"%1021d", L"%1022d", L"%1023d", L"%1024d", L"%1100d", L"%-1022d", L"%-1023d",
                                L"%.1022d", L"%.1023d", L"%.2000d", L"%2000d", L"%2147483648d", L"%99999999999d",
                                L"%5.1030d", L"%-1030d", L"%1021cz", L"%1022c", L"%1022k", L"%1023k", L"%1030.5k",
                                L"%1021x", L"%#1021x", L"%1030p", L"%.1030p"}) {
    EXPECT_TRUE(Same(format, -5));
  }
  for (const wchar_t* format : {L"%1022s", L"%1023s", L"%-1023s", L"%1030.1025s", L"%.1030s"}) {
    EXPECT_TRUE(Same(format, L"ab"));
  }
  // An item that meets the end: width and precision shrink to the room
  // left, then the item is cut.
  for (int room = 1; room <= 9; ++room) {
    SCOPED_TRACE(room);
    const wchar_t* before = text.c_str() + (text.size() - static_cast<std::size_t>(1023 - room));
    EXPECT_TRUE(Same(L"%s%d", before, 1234567));
    EXPECT_TRUE(Same(L"%s%-9d", before, 12));
    EXPECT_TRUE(Same(L"%s%8d|%s%08d|%s%.6d|%s%8.4d", before, -12, before, -12, before, -12, before, 12));
    EXPECT_TRUE(Same(L"%s%8s", before, L"xyz"));
    EXPECT_TRUE(Same(L"%s%8.5s", before, L"xyzuvw"));
    EXPECT_TRUE(Same(L"%s%-8s", before, L"xyz"));
    EXPECT_TRUE(Same(L"%s%8S", before, "xyz"));
    EXPECT_TRUE(Same(L"%s%8s", before, kNullWide));
    EXPECT_TRUE(Same(L"%s%5c", before, L'Q'));
    EXPECT_TRUE(Same(L"%s%8.2k", before));
    EXPECT_TRUE(Same(L"%s%p", before, Pointer(0x123456789abcULL)));
    EXPECT_TRUE(Same(L"%s%-p", before, Pointer(0x123)));
    EXPECT_TRUE(Same(L"%s%.6x", before, 0xab));
  }
}

// Where ours keeps to sound output. The platform under Wine follows a '#'
// on %d, %i and %u with two units: a 0, which would end the text at the
// number, and one unit left over from elsewhere (often 0 in the 64-bit
// build; 4, 0xfb, 'j' in the 32-bit one for 5, 12345, -7). Ours ignores '#'
// there, as the documentation has it only for hexadecimal. This checks that
// the two still differ in exactly that way and no other.
// Not compared at all: a '#' prefix that meets the end of the buffer. There
// the platform writes past its 1024 characters (it answers 1025 and stores
// units at 1023, 1024 and 1025); ours cuts at the capacity like any other
// output (see the unit tests).
TEST(FormatDiff, KnownDifferences) {
  static Outputs o;
  for (const wchar_t* format : {L"[%#d]", L"[%#i]", L"[%#u]", L"[%-#5d]"}) {
    SCOPED_TRACE(Show(format, lstrlenW(format)));
    FormatBoth(o, format, 5);
    std::wstring real(o.real, static_cast<std::size_t>(o.realResult));
    std::wstring ours(o.ours, static_cast<std::size_t>(o.ourResult));
    // Neither digits nor padding hold a 0 unit: the first one is the platform's.
    const std::size_t at = real.find(L'\0');
    ASSERT_NE(at, std::wstring::npos) << Show(real.c_str(), static_cast<int>(real.size()));
    ASSERT_LT(at + 1, real.size()) << Show(real.c_str(), static_cast<int>(real.size()));
    real.erase(at, 2);
    EXPECT_EQ(Show(real.c_str(), static_cast<int>(real.size())), Show(ours.c_str(), static_cast<int>(ours.size())));
  }
}

}  // namespace
