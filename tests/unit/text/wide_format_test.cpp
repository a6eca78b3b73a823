#include "text/wide_format.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/fail_stop_test.h"
#include "tests/support/pointer_width.h"
#include "tests/support/wide_text.h"

namespace {

using WString = std::basic_string<WCHAR>;

constexpr WCHAR kCanary = 0x7777;

WString Repeat(WCHAR unit, std::size_t count) { return WString(count, unit); }

// One formatting into a 1024-unit buffer followed by canaries.
struct Formatted {
  WCHAR buffer[1040];
  int result;
};

struct Case {
  const char* name;
  int (*run)(WCHAR* buffer, int capacity);
  WString expected;  // the whole output, which fits: the result is its length
};

void ExpectCases(const Case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Formatted f;
    for (WCHAR& unit : f.buffer) unit = kCanary;
    f.result = c.run(f.buffer, 1024);
    EXPECT_EQ(f.result, static_cast<int>(c.expected.size()));
    EXPECT_EQ(Printable(f.buffer, c.expected.size()), Printable(c.expected));
    EXPECT_EQ(f.buffer[c.expected.size()], 0) << "terminator";
    EXPECT_EQ(f.buffer[c.expected.size() + 1], kCanary) << "wrote past the terminator";
  }
}

#define FMT(...) [](WCHAR* b, int n) { return FormatWide(b, n, __VA_ARGS__); }

const WCHAR* const kNullWide = nullptr;
const char* const kNullNarrow = nullptr;

TEST(FormatWide, TextConversions) {
  const Case cases[] = {
      {"wide text", FMT(TOLV_W("%s"), TOLV_W("abc")), TOLV_W("abc")},
      {"narrow text", FMT(TOLV_W("%S"), "nar"), TOLV_W("nar")},
      {"h makes text narrow", FMT(TOLV_W("%hs|%hS"), "n1", "n2"), TOLV_W("n1|n2")},
      {"l and w make text wide", FMT(TOLV_W("%ls|%lS|%ws"), TOLV_W("w1"), TOLV_W("w2"), TOLV_W("w3")),
       TOLV_W("w1|w2|w3")},
      {"narrow text from the ANSI code page", FMT(TOLV_W("%S"), "\xe9\x80\x81"), TOLV_W("\u00e9\u20ac\u0081")},
      {"null wide text", FMT(TOLV_W("%s"), kNullWide), TOLV_W("(null)")},
      {"null narrow text", FMT(TOLV_W("%S"), kNullNarrow), TOLV_W("(null)")},
      {"null text is cut by precision", FMT(TOLV_W("[%.2s][%.3S]"), kNullWide, kNullNarrow), TOLV_W("[(n][(nu]")},
      {"null text is padded", FMT(TOLV_W("[%8s][%-8S]"), kNullWide, kNullNarrow), TOLV_W("[  (null)][(null)  ]")},
      {"width pads with spaces", FMT(TOLV_W("[%5s][%-5s]"), TOLV_W("abc"), TOLV_W("abc")), TOLV_W("[  abc][abc  ]")},
      {"'0' does not pad text", FMT(TOLV_W("[%05s][%05S]"), TOLV_W("ab"), "ab"), TOLV_W("[   ab][   ab]")},
      {"precision cuts", FMT(TOLV_W("[%.2s][%5.2s][%.1S]"), TOLV_W("abc"), TOLV_W("abc"), "ab"),
       TOLV_W("[ab][   ab][a]")},
      {"precision 0 is no precision", FMT(TOLV_W("[%.0s][%.s]"), TOLV_W("abc"), TOLV_W("abc")),
       TOLV_W("[abc][abc]")},
      {"precision past the text changes nothing", FMT(TOLV_W("[%5.3s]"), TOLV_W("a")), TOLV_W("[    a]")},
      {"width never cuts", FMT(TOLV_W("[%3s]"), TOLV_W("abcdef")), TOLV_W("[abcdef]")},
      {"empty text is padded", FMT(TOLV_W("[%3s][%-3s]"), TOLV_W(""), TOLV_W("")), TOLV_W("[   ][   ]")},
  };
  ExpectCases(cases, std::size(cases));
}

TEST(FormatWide, CharacterConversions) {
  const Case cases[] = {
      {"wide and narrow", FMT(TOLV_W("%c|%C"), TOLV_W('W'), 'n'), TOLV_W("W|n")},
      {"h and l choose the kind", FMT(TOLV_W("%hc|%lc|%hC|%lC|%wc"), 'a', TOLV_W('b'), 'c', TOLV_W('d'), TOLV_W('e')),
       TOLV_W("a|b|c|d|e")},
      {"wide keeps the low 16 bits", FMT(TOLV_W("%c"), 0x12345), TOLV_W("\u2345")},
      {"narrow keeps the low byte, widened", FMT(TOLV_W("%C|%hc|%C"), 0x1e9, 0x80, 0x81), TOLV_W("\u00e9|\u20ac|\u0081")},
      {"width pads with spaces only", FMT(TOLV_W("[%3c][%-3c][%03c]"), 'x', 'y', 'z'), TOLV_W("[  x][y  ][  z]")},
      {"precision is ignored", FMT(TOLV_W("[%.0c][%5.3c]"), 'a', 'b'), TOLV_W("[a][    b]")},
      {"a 0 character is stored and counted", FMT(TOLV_W("a%cb"), 0), WString(TOLV_W("a\0b"), 3)},
  };
  ExpectCases(cases, std::size(cases));
}

TEST(FormatWide, IntegerConversions) {
  const Case cases[] = {
      {"signed", FMT(TOLV_W("%d|%i|%d|%d"), 42, -42, 0, INT_MIN), TOLV_W("42|-42|0|-2147483648")},
      {"unsigned", FMT(TOLV_W("%u|%u"), 4294967295u, -1), TOLV_W("4294967295|4294967295")},
      {"hexadecimal", FMT(TOLV_W("%x|%X|%x"), 0xbeefu, 0xbeefu, -1), TOLV_W("beef|BEEF|ffffffff")},
      {"'#' prefixes hexadecimal, even 0", FMT(TOLV_W("%#x|%#X|%#x"), 0xab, 0xab, 0), TOLV_W("0xab|0XAB|0x0")},
      {"'#' adds nothing to decimals", FMT(TOLV_W("[%#d][%#5u]"), 5, 3), TOLV_W("[5][    3]")},
      {"width", FMT(TOLV_W("[%5d][%-5d][%05d][%-05d][%05d]"), 42, 42, 42, 42, -42),
       TOLV_W("[   42][42   ][00042][42   ][-0042]")},
      {"precision counts the sign", FMT(TOLV_W("[%.5d][%.5d][%.3i][%.2d]"), 42, -42, -7, -5),
       TOLV_W("[00042][-0042][-07][-5]")},
      {"precision and width", FMT(TOLV_W("[%8.5d][%7.5d][%-7.5d][%08.5d][%08.3d]"), 42, -42, -42, 42, -7),
       TOLV_W("[   00042][  -0042][-0042  ][00000042][-0000007]")},
      {"precision 0 still prints 0", FMT(TOLV_W("[%.0d][%.d][%.3x]"), 0, 0, 0), TOLV_W("[0][0][000]")},
      {"prefix stands outside width and precision",
       FMT(TOLV_W("[%#8x][%#08x][%-#08x][%#.5x][%#8.4x][%#08.4x]"), 0xab, 0xab, 0xab, 0xab, 0xab, 0xab),
       TOLV_W("[      0xab][0x000000ab][0xab      ][0x000ab][    0x00ab][0x000000ab]")},
      {"h reads all 32 bits", FMT(TOLV_W("%hd|%hu|%hx|%hd"), 0x12345, -1, 0xabcdef, 0x8000),
       TOLV_W("74565|4294967295|abcdef|32768")},
      {"l reads 32 bits", FMT(TOLV_W("%ld|%lu|%lx|%wd"), INT_MAX, 0xffffffffu, 0xdeadbeefu, -3),
       TOLV_W("2147483647|4294967295|deadbeef|-3")},
      {"I64 reads 64 bits, I32 32", FMT(TOLV_W("%I64d|%I64u|%I64x|%I32d|%d"), -5LL, -1LL, 0x123456789abcLL, 7, 8),
       TOLV_W("-5|18446744073709551615|123456789abc|7|8")},
      // I reads a pointer-sized argument: the one after it must still be found.
#if TOLV_POINTERS_32
      {"I reads 32 bits", FMT(TOLV_W("%Ix|%Id|%Iu|%d"), static_cast<ULONG_PTR>(0xfedcba98u),
                              static_cast<std::intptr_t>(-5), static_cast<ULONG_PTR>(0xffffffffu), 7),
       TOLV_W("fedcba98|-5|4294967295|7")},
#else
      {"I reads 64 bits", FMT(TOLV_W("%Ix|%Id|%Iu|%d"), static_cast<ULONG_PTR>(0xfedcba987654ULL),
                              static_cast<std::intptr_t>(-5), static_cast<ULONG_PTR>(~0ULL), 7),
       TOLV_W("fedcba987654|-5|18446744073709551615|7")},
#endif
      {"the smallest 64-bit number", FMT(TOLV_W("%I64d"), LLONG_MIN), TOLV_W("-9223372036854775808")},
      {"large precision", FMT(TOLV_W("%.100d"), 1), Repeat('0', 99) + TOLV_W("1")},
  };
  ExpectCases(cases, std::size(cases));
}

TEST(FormatWide, PointerConversion) {
  const Case cases[] = {
#if TOLV_POINTERS_32
      {"8 upper-case digits", FMT(TOLV_W("%p|%p"), reinterpret_cast<void*>(0xabcU), reinterpret_cast<void*>(0U)),
       TOLV_W("00000ABC|00000000")},
      {"all 32 bits", FMT(TOLV_W("%p"), reinterpret_cast<void*>(0x89abcdefU)), TOLV_W("89ABCDEF")},
      {"width is replaced by 8", FMT(TOLV_W("[%30p][%5p]"), reinterpret_cast<void*>(0x12U),
                                     reinterpret_cast<void*>(0x12U)),
       TOLV_W("[00000012][00000012]")},
      {"'-' pads 8 with spaces", FMT(TOLV_W("[%-p]"), reinterpret_cast<void*>(0x12U)), TOLV_W("[12      ]")},
      {"'#' adds 0X", FMT(TOLV_W("[%#p][%-#p]"), reinterpret_cast<void*>(0x12U), reinterpret_cast<void*>(0x12U)),
       TOLV_W("[0X00000012][0X12      ]")},
      {"precision past 8", FMT(TOLV_W("[%.10p]"), reinterpret_cast<void*>(0x12U)), TOLV_W("[0000000012]")},
      {"size prefixes change nothing", FMT(TOLV_W("[%hp|%d]"), reinterpret_cast<void*>(0x12345678U), 7),
       TOLV_W("[12345678|7]")},
#else
      {"16 upper-case digits", FMT(TOLV_W("%p|%p"), reinterpret_cast<void*>(0xabcULL), reinterpret_cast<void*>(0ULL)),
       TOLV_W("0000000000000ABC|0000000000000000")},
      {"all 64 bits", FMT(TOLV_W("%p"), reinterpret_cast<void*>(0x123456789abcULL)), TOLV_W("0000123456789ABC")},
      {"width is replaced by 16", FMT(TOLV_W("[%30p][%5p]"), reinterpret_cast<void*>(0x12ULL),
                                      reinterpret_cast<void*>(0x12ULL)),
       TOLV_W("[0000000000000012][0000000000000012]")},
      {"'-' pads 16 with spaces", FMT(TOLV_W("[%-p]"), reinterpret_cast<void*>(0x12ULL)),
       TOLV_W("[12              ]")},
      {"'#' adds 0X", FMT(TOLV_W("[%#p][%-#p]"), reinterpret_cast<void*>(0x12ULL), reinterpret_cast<void*>(0x12ULL)),
       TOLV_W("[0X0000000000000012][0X12              ]")},
      {"precision past 16", FMT(TOLV_W("[%.20p]"), reinterpret_cast<void*>(0x12ULL)),
       TOLV_W("[00000000000000000012]")},
      {"size prefixes change nothing", FMT(TOLV_W("[%hp|%d]"), reinterpret_cast<void*>(0x123456789ULL), 7),
       TOLV_W("[0000000123456789|7]")},
#endif
  };
  ExpectCases(cases, std::size(cases));
}

// What is not a conversion: the platform pads it (right-justified only, by
// width less precision), takes no argument and prints the character as text.
TEST(FormatWide, PercentSignsAndWhatIsNoConversion) {
  const Case cases[] = {
      {"%% is a percent sign", FMT(TOLV_W("%%|%%%d%%"), 5), TOLV_W("%|%5%")},
      {"unknown conversions print themselves", FMT(TOLV_W("[%k][%o][%n][%e][%+d][%*d][%L]"), 7),
       TOLV_W("[k][o][n][e][+d][*d][L]")},
      {"an unknown conversion takes no argument", FMT(TOLV_W("[%k%d]"), 7), TOLV_W("[k7]")},
      {"unknown conversions are padded", FMT(TOLV_W("[%5k][%-5k][%05k][%5.2k][%5.7k]")),
       TOLV_W("[     k][k][     k][   k][k]")},
      {"%% after flags prints no percent sign", FMT(TOLV_W("[%5%][%-5%][%h%][%.2%][%5.2%]")),
       TOLV_W("[     ][][][][   ]")},
      {"flags out of order end the conversion", FMT(TOLV_W("[%0-5d][%#-8x][%--5d][%##x][%0#x]"), 1),
       TOLV_W("[-5d][-8x][-5d][#x][#x]")},
      {"one size prefix only", FMT(TOLV_W("[%lld][%hld][%lhs][%hI64d][%I6d]"), 1),
       TOLV_W("[ld][ld][hs][I64d][6d]")},
      {"a trailing %", FMT(TOLV_W("abc%")), TOLV_W("abc")},
      {"a trailing width pads", FMT(TOLV_W("abc%5")), TOLV_W("abc     ")},
      {"a trailing left width does not", FMT(TOLV_W("abc%-5")), TOLV_W("abc")},
      {"a trailing precision", FMT(TOLV_W("abc%5.2")), TOLV_W("abc   ")},
      {"a trailing flag or prefix", FMT(TOLV_W("a%#|b%l|c%.")), TOLV_W("a|b|c")},
      {"width wraps at 32 bits", FMT(TOLV_W("[%4294967297d][%.4294967298d]"), 1, 2), TOLV_W("[1][02]")},
      {"empty format", FMT(TOLV_W("")), WString()},
  };
  ExpectCases(cases, std::size(cases));
}

// Output that does not fit: the first capacity - 1 units and a terminator,
// nothing past the capacity. Output of capacity - 1 or more units answers
// capacity, as the platform does with its 1024.
TEST(FormatWide, CutsAtTheCapacity) {
  const struct {
    const char* name;
    int (*run)(WCHAR* buffer, int capacity);
    int capacity;
    int result;
    WString stored;
  } cases[] = {
      {"capacity 0 writes nothing", FMT(TOLV_W("abcdef")), 0, 0, WString()},
      {"capacity 1 holds the terminator", FMT(TOLV_W("abcdef")), 1, 1, WString()},
      {"empty output in capacity 1", FMT(TOLV_W("")), 1, 0, WString()},
      {"capacity 2", FMT(TOLV_W("abcdef")), 2, 2, TOLV_W("a")},
      {"cut in a text", FMT(TOLV_W("abcdef")), 4, 4, TOLV_W("abc")},
      {"output of capacity - 1 units", FMT(TOLV_W("abcdef")), 7, 7, TOLV_W("abcdef")},
      {"output with room to spare", FMT(TOLV_W("abcdef")), 8, 6, TOLV_W("abcdef")},
      {"cut in an argument text", FMT(TOLV_W("<%s>"), TOLV_W("abcdef")), 5, 5, TOLV_W("<abc")},
      {"literal text fills the room before a conversion", FMT(TOLV_W("abc%d"), 5), 4, 4, TOLV_W("abc")},
      {"an argument text fills the room before literal text", FMT(TOLV_W("%s>"), TOLV_W("abc")), 4, 4,
       TOLV_W("abc")},
      {"cut in digits", FMT(TOLV_W("%d"), 1234567), 4, 4, TOLV_W("123")},
      {"cut in left padding", FMT(TOLV_W("%-9d"), 12), 4, 4, TOLV_W("12 ")},
      // Width and precision shrink to the room left, so the item itself is
      // what is stored.
      {"width shrinks to the room", FMT(TOLV_W("%8d"), -12), 4, 4, TOLV_W("-12")},
      {"zero padding shrinks to the room", FMT(TOLV_W("%08d"), -12), 5, 5, TOLV_W("-012")},
      {"precision shrinks to the room", FMT(TOLV_W("ab%.6x"), 0xab), 5, 5, TOLV_W("abab")},
      {"text width shrinks to the room", FMT(TOLV_W("%8s"), TOLV_W("xyz")), 5, 5, TOLV_W(" xyz")},
#if TOLV_POINTERS_32
      {"pointer width shrinks to the room", FMT(TOLV_W("%p"), reinterpret_cast<void*>(0x89abcdefU)), 5, 5,
       TOLV_W("89AB")},
#else
      {"pointer width shrinks to the room", FMT(TOLV_W("%p"), reinterpret_cast<void*>(0x123456789abcULL)), 9, 9,
       TOLV_W("12345678")},
#endif
      {"unknown conversion padding shrinks", FMT(TOLV_W("%8.2k")), 5, 3, TOLV_W("  k")},
      {"cut in a prefix", FMT(TOLV_W("%#x"), 0xab), 2, 2, TOLV_W("0")},
      {"a huge width ends at the capacity", FMT(TOLV_W("%2147483648d"), 1), 6, 6, TOLV_W("    1")},
      {"a huge precision ends at the capacity", FMT(TOLV_W("%.4294967295d"), 1), 6, 6, TOLV_W("00001")},
      {"1023 units in 1024", FMT(TOLV_W("%1023d"), 1), 1024, 1024, Repeat(' ', 1022) + TOLV_W("1")},
      {"1022 units in 1024", FMT(TOLV_W("%1022d"), 1), 1024, 1022, Repeat(' ', 1021) + TOLV_W("1")},
      {"1100 units in 1024", FMT(TOLV_W("%-1100d"), 1), 1024, 1024, TOLV_W("1") + Repeat(' ', 1022)},
      {"a 0 character at the cut", FMT(TOLV_W("ab%c"), 0), 3, 3, TOLV_W("ab")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR buffer[1040];
    for (WCHAR& unit : buffer) unit = kCanary;
    const std::size_t offset = 4;  // canaries before the buffer too
    EXPECT_EQ(c.run(buffer + offset, c.capacity), c.result);
    for (std::size_t i = 0; i < offset; ++i) EXPECT_EQ(buffer[i], kCanary) << "before the buffer";
    if (c.capacity > 0) {
      EXPECT_EQ(Printable(buffer + offset, c.stored.size()), Printable(c.stored));
      EXPECT_EQ(buffer[offset + c.stored.size()], 0) << "terminator";
    }
    for (std::size_t i = offset + static_cast<std::size_t>(c.capacity); i < std::size(buffer); ++i) {
      ASSERT_EQ(buffer[i], kCanary) << "past the capacity at " << i - offset;
    }
  }
}

struct RoomCase {
  const char* name;
  const WCHAR* format;
  int capacity;
  int result;
  WString stored;
};

// Formats each case with a text of 'x' that has no terminator within its
// array, so that a read past the room shows as an overflow under
// AddressSanitizer.
template <typename Unit, std::size_t kUnits>
void ExpectReadOnlyAsFarAsTheRoomLeft(const std::vector<RoomCase>& cases) {
  Unit unterminated[kUnits];
  for (Unit& unit : unterminated) unit = 'x';
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR buffer[16];
    EXPECT_EQ(FormatWide(buffer, c.capacity, c.format, unterminated), c.result);
    EXPECT_EQ(Printable(buffer, c.stored.size()), Printable(c.stored));
    EXPECT_EQ(buffer[c.stored.size()], 0) << "terminator";
  }
}

// A text longer than the room left is read only as far as the output can
// use it: a log line of 255 characters costs the same whatever the length of
// the text it quotes.
TEST(FormatWide, ReadsALongTextOnlyAsFarAsTheRoomLeft) {
  ExpectReadOnlyAsFarAsTheRoomLeft<WCHAR, 16>({
      {"plain", TOLV_W("%s"), 8, 8, Repeat('x', 7)},
      {"after literal text", TOLV_W("ab%s"), 8, 8, TOLV_W("ab") + Repeat('x', 5)},
      {"with a width", TOLV_W("%5s"), 8, 8, Repeat('x', 7)},
      {"left-justified", TOLV_W("%-5s"), 8, 8, Repeat('x', 7)},
  });
}

// The same for narrow text: it is read only as far as its units could still
// be stored (a character takes at most three bytes per unit in any ANSI
// code page), never to a terminator that may be far away or missing.
TEST(FormatWide, ReadsALongNarrowTextOnlyAsFarAsTheRoomLeft) {
  ExpectReadOnlyAsFarAsTheRoomLeft<char, 32>({
      {"plain", TOLV_W("%S"), 8, 8, Repeat('x', 7)},
      {"after literal text", TOLV_W("ab%S"), 8, 8, TOLV_W("ab") + Repeat('x', 5)},
      {"with a width", TOLV_W("%5S"), 8, 8, Repeat('x', 7)},
      {"left-justified", TOLV_W("%-5hs"), 8, 8, Repeat('x', 7)},
  });
}

TEST(FormatWide, ANullBufferIsAllowedOnlyWithoutCapacity) {
  EXPECT_EQ(FormatWide(nullptr, 0, TOLV_W("abc")), 0);
  EXPECT_FAIL_STOP(FormatWide(nullptr, 8, TOLV_W("abc")));
  WCHAR buffer[8];
  EXPECT_FAIL_STOP(FormatWide(buffer, 8, nullptr));
}

}  // namespace
