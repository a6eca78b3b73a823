// The code-page conversions TolvData rests on, through platform/win32.h: our
// host layer on the host, the real kernel32 under Wine. Cases where our
// layer deliberately differs from the platform run on the host only; the
// differential tests (tests/platform_diff/codepage) compare the two at large.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

using Wide = std::basic_string<WCHAR>;

struct Decoded {
  int result;
  DWORD error;
  Wide units;  // the whole output buffer
};

Decoded Decode(UINT codePage, const std::string& in, int capacity, int length = -2) {
  Decoded d{0, 0, Wide(static_cast<size_t>(capacity), static_cast<WCHAR>(0xBEEF))};
  SetLastError(0);
  d.result = MultiByteToWideChar(codePage, 0, in.data(), length == -2 ? static_cast<int>(in.size()) : length,
                                 capacity == 0 ? nullptr : d.units.data(), capacity);
  d.error = GetLastError();
  return d;
}

struct Encoded {
  int result;
  DWORD error;
  std::string bytes;  // the whole output buffer
  BOOL used;
};

Encoded Encode(UINT codePage, const Wide& in, int capacity, const char* defaultChar = nullptr,
               bool askUsed = false, int length = -2) {
  Encoded e{0, 0, std::string(static_cast<size_t>(capacity), '\xCC'), 77};
  SetLastError(0);
  e.result = WideCharToMultiByte(codePage, 0, in.data(), length == -2 ? static_cast<int>(in.size()) : length,
                                 capacity == 0 ? nullptr : e.bytes.data(), capacity, defaultChar,
                                 askUsed ? &e.used : nullptr);
  e.error = GetLastError();
  return e;
}

TEST(CodePageLayer, Every1252ByteMapsToOneCodeUnitAndBack) {
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    const Decoded d = Decode(1252, in, 1);
    ASSERT_EQ(d.result, 1) << "byte " << b;
    const Encoded e = Encode(1252, d.units, 1, nullptr, true);
    EXPECT_EQ(e.result, 1) << "byte " << b;
    EXPECT_EQ(e.bytes, in) << "byte " << b;
    EXPECT_EQ(e.used, FALSE) << "byte " << b;
  }
  // The five bytes 1252 leaves undefined are the C1 controls of that value;
  // a few of its defined upper-half bytes for contrast.
  const std::string upper = "\x80\x81\x8D\x8F\x90\x9D\x9F\xA0\xFF";
  EXPECT_EQ(Decode(CP_ACP, upper, 9).units, Wide(TOLV_W("\u20AC\u0081\u008D\u008F\u0090\u009D\u0178\u00A0\u00FF")));
}

TEST(CodePageLayer, UnrepresentableCharactersBecomeTheDefaultCharacter) {
  struct Case {
    const WCHAR* text;
    const char* defaultChar;
    const char* expected;
    BOOL used;
  };
  const Case cases[] = {
      {TOLV_W("a\u4E00b"), nullptr, "a?b", TRUE},
      {TOLV_W("a\u4E00b"), "#", "a#b", TRUE},
      {TOLV_W("\U0001F600"), nullptr, "??", TRUE},  // each half of the pair
      {TOLV_W("\xDC00"), nullptr, "?", TRUE},
      {TOLV_W("\u20AC\u00E9"), "#", "\x80\xE9", FALSE},
  };
  for (const Case& c : cases) {
    const Wide in(c.text);
    const Encoded e = Encode(CP_ACP, in, 8, c.defaultChar, true);
    const std::string expected(c.expected);
    ASSERT_EQ(e.result, static_cast<int>(expected.size())) << c.expected;
    EXPECT_EQ(e.bytes.substr(0, expected.size()), expected);
    EXPECT_EQ(e.used, c.used) << c.expected;
  }
}

TEST(CodePageLayer, IllFormedUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* in;
    const WCHAR* expected;
  };
  const Case cases[] = {
      {"\xC3\xA9\xE2\x82\xAC", TOLV_W("\u00E9\u20AC")},
      {"\xF0\x9F\x98\x80", TOLV_W("\U0001F600")},
      {"\xEF\xBB\xBF", TOLV_W("\uFEFF")},               // a BOM is kept
      {"\x80\xBF", TOLV_W("\uFFFD\uFFFD")},             // lone continuation bytes
      {"\xC0\x80", TOLV_W("\uFFFD\uFFFD")},             // C0 never starts a sequence
      {"\xE0\x80\x80", TOLV_W("\uFFFD\uFFFD")},         // overlong: lead and 2nd byte are one
      {"\xED\xA0\x80", TOLV_W("\uFFFD\uFFFD")},         // encoded surrogate, likewise
      {"\xF4\x90\x80\x80", TOLV_W("\uFFFD\uFFFD\uFFFD")},  // past U+10FFFF
      {"\xF5\x80\x80\x80", TOLV_W("\uFFFD\uFFFD\uFFFD\uFFFD")},
      {"\xE2\x82" "A", TOLV_W("\uFFFDA")},              // cut short: the valid part is one
      {"\xC2\xC2\x80", TOLV_W("\uFFFD\u0080")},
      {"\xF0\x9F\x98", TOLV_W("\uFFFD")},               // cut short by the end
  };
  for (const Case& c : cases) {
    const std::string in(c.in);
    const Decoded d = Decode(CP_UTF8, in, 16);
    const Wide expected(c.expected);
    ASSERT_EQ(d.result, static_cast<int>(expected.size())) << c.in;
    EXPECT_EQ(d.units.substr(0, expected.size()), expected);
  }
  const Encoded unpaired = Encode(CP_UTF8, Wide(TOLV_W("\xD800z\xDC00")), 16);
  ASSERT_EQ(unpaired.result, 7);
  EXPECT_EQ(unpaired.bytes.substr(0, 7), "\xEF\xBF\xBDz\xEF\xBF\xBD");
}

TEST(CodePageLayer, LengthsQueriesAndTooSmallBuffers) {
  // -1: terminated, terminator converted and counted.
  EXPECT_EQ(Decode(CP_UTF8, "a\xC3\xA9", 0, -1).result, 3);
  EXPECT_EQ(Decode(CP_UTF8, "a\xC3\xA9", 0).result, 2);
  EXPECT_EQ(Encode(CP_UTF8, Wide(TOLV_W("a\u20AC")), 0, nullptr, false, -1).result, 5);
  EXPECT_EQ(Encode(1252, Wide(TOLV_W("a\u20AC")), 0, nullptr, false, -1).result, 3);

  // Too small: 0 and ERROR_INSUFFICIENT_BUFFER, what fits is written.
  const Decoded d = Decode(1252, "abc", 2);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(d.units, Wide(TOLV_W("ab")));
  const Encoded narrow = Encode(1252, Wide(TOLV_W("abc")), 2);
  EXPECT_EQ(narrow.result, 0);
  EXPECT_EQ(narrow.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(narrow.bytes, "ab");
  // UTF-8 output keeps whole characters only.
  const Encoded utf8 = Encode(CP_UTF8, Wide(TOLV_W("a\u20AC")), 3);
  EXPECT_EQ(utf8.result, 0);
  EXPECT_EQ(utf8.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(utf8.bytes, "a\xCC\xCC");
}

TEST(CodePageLayer, BadArgumentsFailWithInvalidParameter) {
  WCHAR wide[4];
  char narrow[4];
  struct Case {
    const char* name;
    int mb;
    int wc;
  };
  const Case cases[] = {
      {"zero length", MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4),
       WideCharToMultiByte(CP_UTF8, 0, TOLV_W("a"), 0, narrow, 4, nullptr, nullptr)},
      {"null source", MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, wide, 4),
       WideCharToMultiByte(CP_UTF8, 0, nullptr, 1, narrow, 4, nullptr, nullptr)},
      {"unknown code page", MultiByteToWideChar(12345, 0, "a", 1, wide, 4),
       WideCharToMultiByte(12345, 0, TOLV_W("a"), 1, narrow, 4, nullptr, nullptr)},
      {"negative size", MultiByteToWideChar(CP_UTF8, 0, "a", 1, wide, -1),
       WideCharToMultiByte(CP_UTF8, 0, TOLV_W("a"), 1, narrow, -1, nullptr, nullptr)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.mb, 0) << c.name;
    EXPECT_EQ(c.wc, 0) << c.name;
  }
  SetLastError(0);
  MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, wide, 4);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

#if !defined(_WIN32)
// Where our layer differs from the platform under Wine on purpose.
TEST(CodePageLayer, HostLayerKeepsWhatFollowsASequenceCutShort) {
  // The platform under Wine swallows the "A" and, with -1, the terminator.
  EXPECT_EQ(Decode(CP_UTF8, "\xE2" "A", 4).units.substr(0, 2), Wide(TOLV_W("\uFFFDA")));
  const Decoded terminated = Decode(CP_UTF8, "\xE2", 4, -1);
  EXPECT_EQ(terminated.result, 2);
  EXPECT_EQ(terminated.units.substr(0, 2), Wide(TOLV_W("\uFFFD")) + WCHAR{0});
}

TEST(CodePageLayer, HostLayerFollowsTheDocumentedContractStrictly) {
  EXPECT_EQ(GetACP(), 1252u);
  // A surrogate pair that does not fit whole is a too-small buffer.
  const Decoded split = Decode(CP_UTF8, "\xF0\x9F\x98\x80", 1);
  EXPECT_EQ(split.result, 0);
  EXPECT_EQ(split.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // No default character and no best-fit flag for UTF-8.
  BOOL used = FALSE;
  char out[4];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, TOLV_W("a"), 1, out, 4, "?", nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, TOLV_W("a"), 1, out, 4, nullptr, &used), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, TOLV_W("a"), 1, out, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  // No best-fit substitutes: U+0100 is "?" here, "A" on the platform.
  const Encoded e = Encode(1252, Wide(TOLV_W("\u0100")), 1, nullptr, true);
  EXPECT_EQ(e.bytes, "?");
  EXPECT_EQ(e.used, TRUE);
}
#endif

}  // namespace
