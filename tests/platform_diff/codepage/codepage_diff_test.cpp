// Differential tests: our code-page layer (TolvMultiByteToWide and
// TolvWideToMultiByte, the functions behind the host's MultiByteToWideChar and
// WideCharToMultiByte) against the platform's own conversions, for
// Windows-1252 and UTF-8.
//
// Where the two differ on purpose, the difference is named below and checked
// in its own narrow form; everything else must match exactly: the result,
// the error code of a failure, the output units, and the used-default flag.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/host/host_codepage.h"

namespace {

using Wide = std::basic_string<WCHAR>;
using Bytes = std::string;

constexpr WCHAR kWideSentinel = 0xBEEF;
constexpr char kByteSentinel = static_cast<char>(0xCC);
constexpr BOOL kUsedSentinel = 0x5A5A;

// One conversion's observable outcome. `units` is the whole output buffer,
// sentinels included, so that writes past the result show too.
template <typename Unit>
struct Outcome {
  int result = 0;
  DWORD error = 0;  // only meaningful when result is 0
  std::basic_string<Unit> units;
  BOOL used = kUsedSentinel;

  bool operator==(const Outcome& other) const {
    if (result != other.result || units != other.units || used != other.used) return false;
    return result != 0 || error == other.error;
  }
};

using Decoded = Outcome<WCHAR>;
using Encoded = Outcome<char>;

template <typename Unit>
std::string Show(const std::basic_string<Unit>& units) {
  std::string text;
  char hex[16];
  for (Unit u : units) {
    std::snprintf(hex, sizeof hex, sizeof(Unit) == 1 ? "%02X " : "%04X ",
                  static_cast<unsigned>(static_cast<std::make_unsigned_t<Unit>>(u)));
    text += hex;
  }
  return text;
}

template <typename Unit>
std::string Show(const Outcome<Unit>& o) {
  return "result " + std::to_string(o.result) + " error " + std::to_string(o.error) + " used " +
         std::to_string(o.used) + " out [" + Show(o.units) + "]";
}

enum class Impl { kOurs, kReal };

// sourceBytes -2 means "the byte count of `in`".
Decoded Decode(Impl impl, UINT codePage, DWORD flags, const Bytes& in, int capacity,
               int sourceBytes = -2) {
  Decoded o;
  o.units.assign(static_cast<size_t>(capacity), kWideSentinel);
  const int n = sourceBytes == -2 ? static_cast<int>(in.size()) : sourceBytes;
  WCHAR* out = capacity > 0 ? o.units.data() : nullptr;
  SetLastError(0xDEADBEEF);
  o.result = impl == Impl::kOurs ? TolvMultiByteToWide(codePage, flags, in.data(), n, out, capacity)
                                 : MultiByteToWideChar(codePage, flags, in.data(), n, out, capacity);
  o.error = GetLastError();
  return o;
}

Encoded Encode(Impl impl, UINT codePage, DWORD flags, const Wide& in, int capacity,
               const char* defaultChar = nullptr, bool askUsed = false, int sourceUnits = -2) {
  Encoded o;
  o.units.assign(static_cast<size_t>(capacity), kByteSentinel);
  const int n = sourceUnits == -2 ? static_cast<int>(in.size()) : sourceUnits;
  char* out = capacity > 0 ? o.units.data() : nullptr;
  BOOL* used = askUsed ? &o.used : nullptr;
  SetLastError(0xDEADBEEF);
  o.result = impl == Impl::kOurs
                 ? TolvWideToMultiByte(codePage, flags, in.data(), n, out, capacity, defaultChar, used)
                 : WideCharToMultiByte(codePage, flags, in.data(), n, out, capacity, defaultChar, used);
  o.error = GetLastError();
  return o;
}

// The converted text of a successful conversion with room to spare.
Wide DecodedText(Impl impl, const Bytes& in) {
  const Decoded o = Decode(impl, CP_UTF8, 0, in, static_cast<int>(in.size()) + 8);
  if (o.result <= 0) return Wide(1, 0);  // n/a for non-empty input; marks a failure
  return o.units.substr(0, static_cast<size_t>(o.result));
}

class Mismatches {
 public:
  void Add(const std::string& what) {
    ++m_nTotal;
    if (m_vList.size() < 20) m_vList.push_back(what);
  }
  std::string Report() const {
    std::string text = std::to_string(m_nTotal) + " mismatches, first ones:\n";
    for (const auto& s : m_vList) text += "  " + s + "\n";
    return text;
  }
  bool Empty() const { return m_nTotal == 0; }

 private:
  long m_nTotal = 0;
  std::vector<std::string> m_vList;
};

class CodePageDiff : public ::testing::Test {
 protected:
  void SetUp() override {
    // Our CP_ACP is 1252; comparing it with the platform's CP_ACP needs the same.
    ASSERT_EQ(GetACP(), 1252u) << "the prefix's ANSI code page is not 1252";
  }
};

// ---------------------------------------------------------------- 1252 ----

TEST_F(CodePageDiff, Every1252ByteDecodesAsThePlatformDecodesIt) {
  for (UINT cp : {UINT{CP_ACP}, UINT{1252}}) {
    Bytes all;
    for (int b = 0; b < 256; ++b) {
      const Bytes one(1, static_cast<char>(b));
      all += one;
      const Decoded ours = Decode(Impl::kOurs, cp, 0, one, 2);
      const Decoded real = Decode(Impl::kReal, cp, 0, one, 2);
      EXPECT_EQ(ours, real) << "cp " << cp << " byte " << b << "\n ours " << Show(ours)
                            << "\n real " << Show(real);
    }
    EXPECT_EQ(Decode(Impl::kOurs, cp, 0, all, 300), Decode(Impl::kReal, cp, 0, all, 300));
    EXPECT_EQ(Decode(Impl::kOurs, cp, MB_ERR_INVALID_CHARS, all, 300),
              Decode(Impl::kReal, cp, MB_ERR_INVALID_CHARS, all, 300));
  }
}

// The platform substitutes a similar character ("best fit": U+0100 becomes
// "A") for these code points when no flag forbids it. Ours never does and
// writes the default character instead, as the platform does with
// WC_NO_BEST_FIT_CHARS. Found under Wine by converting every BMP code unit
// with and without WC_NO_BEST_FIT_CHARS and keeping those whose byte or
// used-default flag changed.
struct CodeRange {
  unsigned first;
  unsigned last;
};
constexpr CodeRange kBestFit1252[] = {
    {0x0100, 0x0131}, {0x0134, 0x0137}, {0x0139, 0x013E}, {0x0141, 0x0148}, {0x014C, 0x0151},
    {0x0154, 0x015F}, {0x0162, 0x0177}, {0x0179, 0x017C}, {0x0180, 0x0180}, {0x0189, 0x0189},
    {0x0191, 0x0191}, {0x0197, 0x0197}, {0x019A, 0x019A}, {0x019F, 0x01A1}, {0x01AB, 0x01AB},
    {0x01AE, 0x01B0}, {0x01B6, 0x01B6}, {0x01C0, 0x01C0}, {0x01C3, 0x01C3}, {0x01CD, 0x01DC},
    {0x01DE, 0x01DF}, {0x01E4, 0x01ED}, {0x01F0, 0x01F0}, {0x0261, 0x0261}, {0x02B9, 0x02BA},
    {0x02BC, 0x02BC}, {0x02C4, 0x02C4}, {0x02C8, 0x02CB}, {0x02CD, 0x02CD}, {0x02DA, 0x02DA},
    {0x0300, 0x0305}, {0x0308, 0x0308}, {0x030A, 0x030A}, {0x030E, 0x030E}, {0x0327, 0x0327},
    {0x0331, 0x0332}, {0x037E, 0x037E}, {0x0393, 0x0393}, {0x0398, 0x0398}, {0x03A3, 0x03A3},
    {0x03A6, 0x03A6}, {0x03A9, 0x03A9}, {0x03B1, 0x03B2}, {0x03B4, 0x03B5}, {0x03BC, 0x03BC},
    {0x03C0, 0x03C0}, {0x03C3, 0x03C4}, {0x03C6, 0x03C6}, {0x04BB, 0x04BB}, {0x0589, 0x0589},
    {0x066A, 0x066A}, {0x2000, 0x2006}, {0x2010, 0x2011}, {0x2017, 0x2017}, {0x2024, 0x2024},
    {0x2032, 0x2032}, {0x2035, 0x2035}, {0x2044, 0x2044}, {0x2070, 0x2070}, {0x2074, 0x2078},
    {0x207F, 0x2089}, {0x20A1, 0x20A1}, {0x20A4, 0x20A4}, {0x20A7, 0x20A7}, {0x2102, 0x2102},
    {0x2107, 0x2107}, {0x210A, 0x210E}, {0x2110, 0x2113}, {0x2115, 0x2115}, {0x2118, 0x211D},
    {0x2124, 0x2124}, {0x2128, 0x2128}, {0x212A, 0x2131}, {0x2133, 0x2134}, {0x2205, 0x2205},
    {0x2212, 0x2213}, {0x2215, 0x221A}, {0x221E, 0x221E}, {0x2223, 0x2223}, {0x2229, 0x2229},
    {0x2236, 0x2236}, {0x223C, 0x223C}, {0x2248, 0x2248}, {0x2261, 0x2261}, {0x2264, 0x2265},
    {0x226A, 0x226B}, {0x22C5, 0x22C5}, {0x2302, 0x2303}, {0x2310, 0x2310}, {0x2320, 0x2321},
    {0x2329, 0x232A}, {0x2500, 0x2500}, {0x2502, 0x2502}, {0x250C, 0x250C}, {0x2510, 0x2510},
    {0x2514, 0x2514}, {0x2518, 0x2518}, {0x251C, 0x251C}, {0x2524, 0x2524}, {0x252C, 0x252C},
    {0x2534, 0x2534}, {0x253C, 0x253C}, {0x2550, 0x256C}, {0x2580, 0x2580}, {0x2584, 0x2584},
    {0x2588, 0x2588}, {0x258C, 0x258C}, {0x2590, 0x2593}, {0x25A0, 0x25A0}, {0x263C, 0x263C},
    {0x2758, 0x2758}, {0x3000, 0x3000}, {0x3008, 0x300B}, {0x301A, 0x301B}, {0x30FB, 0x30FB},
    {0xFF01, 0xFF1E}, {0xFF20, 0xFF5E},
};

bool IsBestFit(unsigned unit) {
  for (const CodeRange& r : kBestFit1252) {
    if (unit >= r.first && unit <= r.last) return true;
  }
  return false;
}

TEST_F(CodePageDiff, EveryBmpCodeUnitEncodesTo1252AsThePlatformDoes) {
  struct Variant {
    const char* name;
    const char* defaultChar;
  };
  const Variant variants[] = {{"no default", nullptr}, {"default X", "XY"}, {"empty default", ""}};
  for (const Variant& v : variants) {
    Mismatches bad;
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
      const Wide one(1, static_cast<WCHAR>(u));
      const Encoded ours = Encode(Impl::kOurs, 1252, 0, one, 2, v.defaultChar, true);
      const Encoded real = Encode(Impl::kReal, 1252, 0, one, 2, v.defaultChar, true);
      const Encoded strict =
          Encode(Impl::kReal, 1252, WC_NO_BEST_FIT_CHARS, one, 2, v.defaultChar, true);
      // Ours with no flags is the platform with best fit forbidden...
      if (!(ours == strict)) bad.Add("U+" + Show(one) + "vs no-best-fit: ours " + Show(ours) + " real " + Show(strict));
      if (IsBestFit(u)) {
        // ...and the listed code points really are best-fit substitutions.
        if (real.used != FALSE || real == strict) bad.Add("U+" + Show(one) + "listed but not best fit: " + Show(real));
      } else if (!(ours == real)) {
        bad.Add("U+" + Show(one) + "ours " + Show(ours) + " real " + Show(real));
      }
    }
    EXPECT_TRUE(bad.Empty()) << v.name << ": " << bad.Report();
  }
}

TEST_F(CodePageDiff, Mixed1252TextsEncodeAsThePlatformEncodesThem) {
  // Texts without best-fit characters, so the whole output must match.
  const Wide texts[] = {
      Wide{'a', 'b', 'c'},
      Wide{0x20AC, 0x0081, 0x008D, 0x008F, 0x0090, 0x009D, 0x00FF, 0x0080},
      Wide{'x', 0x4E00, 'y', 0xD83D, 0xDE00, 'z'},  // CJK and a surrogate pair: one "?" per unit
      Wide{0xDC00, 0xD800, 0x0000, 'q'},            // lone surrogates and an embedded zero
  };
  for (const Wide& t : texts) {
    for (const char* def : {static_cast<const char*>(nullptr), "#"}) {
      for (bool askUsed : {false, true}) {
        const Encoded ours = Encode(Impl::kOurs, CP_ACP, 0, t, 16, def, askUsed);
        const Encoded real = Encode(Impl::kReal, CP_ACP, 0, t, 16, def, askUsed);
        EXPECT_EQ(ours, real) << Show(t) << "\n ours " << Show(ours) << "\n real " << Show(real);
      }
    }
  }
}

// --------------------------------------------------------------- UTF-8 ----

// The one known difference in UTF-8 decoding. When a lead byte has fewer bytes
// left in the input than its sequence needs, the platform under Wine turns
// all the remaining input into a single U+FFFD: "E2 41" gives U+FFFD alone,
// and "E2 00" with a length of -1 loses its terminator. Ours decodes that
// tail as it decodes the same bytes followed by more text ("E2 41" is U+FFFD
// and "A"). So the platform's text is then a proper prefix of ours that ends
// in U+FFFD; and once the input is followed by more ASCII, the two agree
// exactly.
bool IsKnownTruncationDifference(const Wide& ours, const Wide& real) {
  return !real.empty() && real.size() < ours.size() && real.back() == 0xFFFD &&
         ours.compare(0, real.size(), real) == 0;
}

void CompareUtf8Decoding(const Bytes& in, Mismatches& bad) {
  const Wide ours = DecodedText(Impl::kOurs, in);
  const Wide real = DecodedText(Impl::kReal, in);
  const Bytes padded = in + "AAAA";
  const Wide oursPadded = DecodedText(Impl::kOurs, padded);
  const Wide realPadded = DecodedText(Impl::kReal, padded);
  if (oursPadded != realPadded) {
    bad.Add("[" + Show(padded) + "] ours " + Show(oursPadded) + " real " + Show(realPadded));
  }
  // Ours decodes the end of the input as it does a following ASCII byte.
  if (ours + Wide(4, 'A') != oursPadded) {
    bad.Add("[" + Show(in) + "] ours " + Show(ours) + " but padded " + Show(oursPadded));
  }
  if (ours != real && !IsKnownTruncationDifference(ours, real)) {
    bad.Add("[" + Show(in) + "] ours " + Show(ours) + " real " + Show(real));
  }
}

TEST_F(CodePageDiff, Utf8CorpusDecodesAsThePlatformDecodesIt) {
  const Bytes corpus[] = {
      "plain ASCII",
      "\xC3\xA9",                          // 2 bytes
      "\xE2\x82\xAC",                      // 3 bytes
      "\xF0\x9F\x98\x80",                  // 4 bytes: a surrogate pair
      "\xF4\x8F\xBF\xBF",                  // U+10FFFF
      "\xEF\xBB\xBF" "BOM kept",           // a byte-order mark is a character
      "\xEF\xBF\xBD",                      // an encoded U+FFFD is valid
      "\xC0\x80", "\xC1\xBF",              // overlong 2-byte forms
      "\xE0\x80\x80", "\xE0\x9F\xBF",      // overlong 3-byte forms
      "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF",  // overlong 4-byte forms
      "\xED\xA0\x80", "\xED\xBF\xBF",      // encoded surrogates
      "\xED\xA0\xBD\xED\xB8\x80",          // an encoded surrogate pair (CESU-8)
      "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF7\xBF\xBF\xBF",  // past U+10FFFF
      "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80", "\xFE", "\xFF",
      "\x80", "\xBF\x80\xBF",              // lone continuation bytes
      "\xC3", "\xE2\x82", "\xF0\x9F\x98",  // truncated at the end
      "a\xC3" "b", "a\xE2\x82" "b", "a\xF0\x9F\x98" "b",  // truncated before ASCII
      "\xE2\x82\xE2\x82\xAC", "\xC2\xC2\x80",  // truncated before a new lead
      "\xE2\x41", "\xF1\x41\x41",          // the platform drops the ASCII after these
  };
  Mismatches bad;
  for (const Bytes& in : corpus) CompareUtf8Decoding(in, bad);
  EXPECT_TRUE(bad.Empty()) << bad.Report();
}

TEST_F(CodePageDiff, EveryShortByteStringDecodesAsThePlatformDecodesIt) {
  Mismatches bad;
  Bytes in;
  for (int a = 0; a < 256; ++a) {
    CompareUtf8Decoding(Bytes(1, static_cast<char>(a)), bad);
    for (int b = 0; b < 256; ++b) {
      const char two[2] = {static_cast<char>(a), static_cast<char>(b)};
      CompareUtf8Decoding(Bytes(two, 2), bad);
    }
  }
  // Three bytes from a lead or continuation byte on (an ASCII first byte is
  // the two-byte case again).
  for (int a = 0x80; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int c = 0; c < 256; ++c) {
        const char three[3] = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        CompareUtf8Decoding(Bytes(three, 3), bad);
      }
    }
  }
  EXPECT_TRUE(bad.Empty()) << bad.Report();
}

TEST_F(CodePageDiff, FourByteStringsOfBoundaryBytesDecodeAsThePlatformDecodesThem) {
  // Every byte class boundary: ASCII, continuation sub-ranges, each lead kind.
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
  Mismatches bad;
  for (unsigned char a : edges)
    for (unsigned char b : edges)
      for (unsigned char c : edges)
        for (unsigned char d : edges) {
          const char four[4] = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                                static_cast<char>(d)};
          CompareUtf8Decoding(Bytes(four, 4), bad);
        }
  EXPECT_TRUE(bad.Empty()) << bad.Report();
}

TEST_F(CodePageDiff, StrictUtf8DecodingRejectsWhatThePlatformRejects) {
  Mismatches bad;
  for (int a = 0x80; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int c : {0x41, 0x80, 0xA0, 0xBF}) {
        const char three[3] = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        const Bytes in(three, 3);
        const Decoded ours = Decode(Impl::kOurs, CP_UTF8, MB_ERR_INVALID_CHARS, in, 8);
        const Decoded real = Decode(Impl::kReal, CP_UTF8, MB_ERR_INVALID_CHARS, in, 8);
        // A rejected input leaves unspecified output behind: compare the verdict.
        const bool same = ours.result == real.result && ours.error == real.error &&
                          (ours.result == 0 || ours.units == real.units);
        if (!same) bad.Add("[" + Show(in) + "] ours " + Show(ours) + " real " + Show(real));
      }
    }
  }
  EXPECT_TRUE(bad.Empty()) << bad.Report();
}

TEST_F(CodePageDiff, EveryBmpCodeUnitEncodesToUtf8AsThePlatformDoes) {
  Mismatches bad;
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    const Wide one(1, static_cast<WCHAR>(u));
    for (DWORD flags : {DWORD{0}, static_cast<DWORD>(WC_ERR_INVALID_CHARS)}) {
      const Encoded ours = Encode(Impl::kOurs, CP_UTF8, flags, one, 4);
      const Encoded real = Encode(Impl::kReal, CP_UTF8, flags, one, 4);
      // A rejected unit (WC_ERR_INVALID_CHARS) leaves unspecified output behind.
      const bool same = ours.result == 0 && real.result == 0 ? ours.error == real.error : ours == real;
      if (!same) bad.Add("U+" + Show(one) + "flags " + std::to_string(flags) + " ours " + Show(ours) + " real " + Show(real));
    }
  }
  EXPECT_TRUE(bad.Empty()) << bad.Report();
}

TEST_F(CodePageDiff, EverySurrogatePairAndUnpairedHalfEncodesToUtf8AsThePlatformDoes) {
  Mismatches bad;
  for (unsigned hi = 0xD800; hi <= 0xDBFF; ++hi) {
    for (unsigned lo = 0xDC00; lo <= 0xDFFF; ++lo) {
      const Wide pair{static_cast<WCHAR>(hi), static_cast<WCHAR>(lo)};
      const Encoded ours = Encode(Impl::kOurs, CP_UTF8, 0, pair, 8);
      const Encoded real = Encode(Impl::kReal, CP_UTF8, 0, pair, 8);
      if (!(ours == real)) bad.Add(Show(pair) + "ours " + Show(ours) + " real " + Show(real));
    }
  }
  // Halves in the wrong order, doubled, or next to other characters.
  const Wide mixes[] = {
      {0xDC00, 0xD800}, {0xD800, 0xD800, 0xDC00}, {0xDC00, 0xDC00}, {'a', 0xD800, 'b'},
      {0xD83D, 0}, {0xDBFF, 0xE000}, {0xD7FF, 0xDC00}, {0xD800}, {0xDFFF, 0xDFFF, 0xDBFF},
  };
  for (const Wide& m : mixes) {
    const Encoded ours = Encode(Impl::kOurs, CP_UTF8, 0, m, 16);
    const Encoded real = Encode(Impl::kReal, CP_UTF8, 0, m, 16);
    if (!(ours == real)) bad.Add(Show(m) + "ours " + Show(ours) + " real " + Show(real));
  }
  EXPECT_TRUE(bad.Empty()) << bad.Report();
}

// ------------------------------------------------------ sizes, errors ----

// Under Wine, a 4-byte sequence decoded into a buffer with one unit left
// stores the high surrogate alone there and, when that sequence ends the
// input, reports success. Ours stores the same unit but reports the
// buffer as too small, as the documented contract says.
bool IsKnownSplitPairDifference(const Decoded& ours, const Decoded& real) {
  return ours.result == 0 && ours.error == ERROR_INSUFFICIENT_BUFFER &&
         real.result == static_cast<int>(real.units.size()) && ours.units == real.units &&
         !real.units.empty() && real.units.back() >= 0xD800 && real.units.back() <= 0xDBFF;
}

TEST_F(CodePageDiff, OutputSizesFromQueryToTooSmallMatchThePlatform) {
  const Bytes narrow[] = {Bytes("a\xE2\x82\xAC" "b\xF0\x9F\x98\x80" "c\xC3\xA9"),
                          Bytes("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"), Bytes("\x80\x9F\xFF" "abc")};
  for (UINT cp : {UINT{CP_UTF8}, UINT{1252}}) {
    for (const Bytes& in : narrow) {
      for (int sourceBytes : {-1, static_cast<int>(in.size())}) {
        const Decoded query = Decode(Impl::kReal, cp, 0, in, 0, sourceBytes);
        EXPECT_EQ(Decode(Impl::kOurs, cp, 0, in, 0, sourceBytes), query) << Show(in);
        ASSERT_GT(query.result, 0);
        for (int cap = 1; cap <= query.result + 1; ++cap) {
          const Decoded ours = Decode(Impl::kOurs, cp, 0, in, cap, sourceBytes);
          const Decoded real = Decode(Impl::kReal, cp, 0, in, cap, sourceBytes);
          EXPECT_TRUE(ours == real || IsKnownSplitPairDifference(ours, real))
              << "cp " << cp << " [" << Show(in) << "] length " << sourceBytes << " room " << cap
              << "\n ours " << Show(ours) << "\n real " << Show(real);
        }
      }
    }
  }
  const Wide wide[] = {Wide{'a', 0x20AC, 'b', 0xD83D, 0xDE00, 'c', 0x00E9, 0x4E00},
                       Wide{0xD800, 'x', 0xDC00}};
  for (UINT cp : {UINT{CP_UTF8}, UINT{1252}}) {
    for (const Wide& in : wide) {
      for (int sourceUnits : {-1, static_cast<int>(in.size())}) {
        const Encoded query = Encode(Impl::kReal, cp, 0, in, 0, nullptr, false, sourceUnits);
        EXPECT_EQ(Encode(Impl::kOurs, cp, 0, in, 0, nullptr, false, sourceUnits), query);
        ASSERT_GT(query.result, 0);
        for (int cap = 1; cap <= query.result + 1; ++cap) {
          const Encoded ours = Encode(Impl::kOurs, cp, 0, in, cap, nullptr, false, sourceUnits);
          const Encoded real = Encode(Impl::kReal, cp, 0, in, cap, nullptr, false, sourceUnits);
          EXPECT_EQ(ours, real) << "cp " << cp << " [" << Show(in) << "] length " << sourceUnits
                                << " room " << cap << "\n ours " << Show(ours) << "\n real "
                                << Show(real);
        }
      }
    }
  }
}

TEST_F(CodePageDiff, BadArgumentsFailAsOnThePlatform) {
  // Only cases where the documentation and the platform agree. Under Wine the
  // platform also accepts what the documentation rejects and ours refuses
  // (host_codepage.h): a default character or used-default flag with CP_UTF8,
  // WC_NO_BEST_FIT_CHARS with CP_UTF8, WC_ERR_INVALID_CHARS with 1252.
  char narrow[8] = "abc";
  WCHAR wide[8] = {'a', 'b', 'c', 0};
  struct Case {
    const char* name;
    UINT codePage;
    DWORD flags;
    const char* source;
    int sourceCount;
    bool output;
    int capacity;
  };
  const Case cases[] = {
      {"unknown code page", 12345, 0, narrow, 3, true, 8},
      {"zero source length", CP_UTF8, 0, narrow, 0, true, 8},
      {"null source", CP_UTF8, 0, nullptr, 3, true, 8},
      {"negative capacity", CP_UTF8, 0, narrow, 3, true, -1},
      {"null output with capacity", 1252, 0, narrow, 3, false, 8},
      {"length below -1 is terminated", CP_UTF8, 0, narrow, -5, true, 8},
  };
  for (const Case& c : cases) {
    const Bytes in = c.source ? Bytes(c.source) : Bytes();
    WCHAR oursOut[8] = {};
    WCHAR realOut[8] = {};
    SetLastError(0xDEADBEEF);
    const int ours = TolvMultiByteToWide(c.codePage, c.flags, c.source, c.sourceCount,
                                         c.output ? oursOut : nullptr, c.capacity);
    const DWORD oursError = GetLastError();
    SetLastError(0xDEADBEEF);
    const int real = MultiByteToWideChar(c.codePage, c.flags, c.source, c.sourceCount,
                                         c.output ? realOut : nullptr, c.capacity);
    const DWORD realError = GetLastError();
    EXPECT_EQ(ours, real) << c.name;
    if (real == 0) {
      EXPECT_EQ(oursError, realError) << c.name;
    }

    const WCHAR* wideSource = c.source ? wide : nullptr;
    char oursBytes[8] = {};
    char realBytes[8] = {};
    SetLastError(0xDEADBEEF);
    const int oursW = TolvWideToMultiByte(c.codePage, c.flags, wideSource, c.sourceCount,
                                          c.output ? oursBytes : nullptr, c.capacity, nullptr, nullptr);
    const DWORD oursWError = GetLastError();
    SetLastError(0xDEADBEEF);
    const int realW = WideCharToMultiByte(c.codePage, c.flags, wideSource, c.sourceCount,
                                          c.output ? realBytes : nullptr, c.capacity, nullptr, nullptr);
    const DWORD realWError = GetLastError();
    EXPECT_EQ(oursW, realW) << c.name << " (wide to multibyte)";
    if (realW == 0) {
      EXPECT_EQ(oursWError, realWError) << c.name << " (wide to multibyte)";
    }
  }
}

}  // namespace

namespace {

TEST_F(CodePageDiff, CodePageInformationMatchesThePlatform) {
  const UINT codePages[] = {CP_ACP, 1252, CP_UTF8};
  for (const UINT codePage : codePages) {
    CPINFO ours;
    CPINFO real;
    std::memset(&ours, 0xCC, sizeof ours);
    std::memset(&real, 0xCC, sizeof real);
    ASSERT_TRUE(TolvGetCPInfo(codePage, &ours)) << codePage;
    ASSERT_TRUE(GetCPInfo(codePage, &real)) << codePage;
    EXPECT_EQ(ours.MaxCharSize, real.MaxCharSize) << codePage;
    EXPECT_EQ(0, std::memcmp(ours.DefaultChar, real.DefaultChar, sizeof real.DefaultChar)) << codePage;
    EXPECT_EQ(0, std::memcmp(ours.LeadByte, real.LeadByte, sizeof real.LeadByte)) << codePage;
  }
  CPINFO info;
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(GetCPInfo(12345, &info));
  const DWORD realError = GetLastError();
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(TolvGetCPInfo(12345, &info));
  EXPECT_EQ(GetLastError(), realError);
}

}  // namespace
