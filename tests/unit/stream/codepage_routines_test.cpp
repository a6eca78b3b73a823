// The conversion routines under TolvData: DetectUtf8, WideToCodePage,
// CodePageToWide and CodePageToWideMalloc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "stream/codepage_stream.h"
#include "tests/support/fail_stop_test.h"
#include "tests/unit/stream/stream_test_util.h"

namespace {

using Wide = std::basic_string<WCHAR>;
using stream_test::FromHex;
using stream_test::Spaced;
using stream_test::ToHex;

// Narrow text from hex, in a heap block of exactly its bytes (terminator
// included when the hex has it), so a scan past its end shows under ASan.
class ExactText {
 public:
  explicit ExactText(const char* hex) : m_vBytes(FromHex(hex)) {
    m_pBlock = static_cast<char*>(std::malloc(m_vBytes.size() == 0 ? 1 : m_vBytes.size()));
    std::memcpy(m_pBlock, m_vBytes.data(), m_vBytes.size());
  }
  ~ExactText() { std::free(m_pBlock); }
  ExactText(const ExactText&) = delete;
  ExactText& operator=(const ExactText&) = delete;
  const char* get() const { return m_pBlock; }

 private:
  std::vector<BYTE> m_vBytes;
  char* m_pBlock;
};

TEST(DetectUtf8, AnswersByTheShapeOfTheBytes) {
  struct Case {
    const char* hex;  // terminator included
    INT expected;
  };
  const Case cases[] = {
      {"00", 7},                    // empty
      {"61 62 63 7f 00", 7},        // ASCII only
      {"c3 a9 00", 8},              // one 2-byte sequence
      {"61 e2 82 ac 62 00", 8},     // 3 bytes amid ASCII
      {"f0 9f 98 80 00", 8},        // 4 bytes
      {"c0 80 00", 8},              // overlong: only the shape counts
      {"ed a0 80 00", 8},           // an encoded surrogate
      {"f5 80 80 80 00", 8},        // past U+10FFFF
      {"f7 bf bf bf 00", 8},
      {"a9 00", 0},                 // continuation byte where a character starts
      {"c3 a9 a9 00", 0},           // one continuation too many
      {"c3 00", 0},                 // the terminator is not a continuation
      {"e2 82 00", 0},              // cut short
      {"c3 41 00", 0},              // ASCII where a continuation belongs
      {"61 f8 88 80 80 80 00", 0},  // 5-byte lead
      {"fc 00", 0},
      {"ff 00", 0},
      {"e2 00 41 41 00", 0},        // never past the terminator
  };
  for (const Case& c : cases) {
    const ExactText text(c.hex);
    EXPECT_EQ(DetectUtf8(text.get()), c.expected) << c.hex;
  }
}

TEST(DetectUtf8, NullTextEndsTheProcess) {
  EXPECT_FAIL_STOP(DetectUtf8(nullptr));
}

TEST(WideToCodePage, FillsTheBufferWithATerminatedText) {
  struct Case {
    const WCHAR* text;
    INT size;
    INT codePage;
    const char* expected;  // the buffer up to and including its first 0 byte
    INT index;
  };
  const Case cases[] = {
      {TOLV_W("abc"), 8, 0, "61 62 63 00", 3},
      {TOLV_W(""), 1, 0, "00", 0},
      {TOLV_W("x\u4E00y"), 8, 0, "78 3f 79 00", 3},            // not in 1252: "?"
      {TOLV_W("\u20AC\u0081\u00FF"), 8, 0, "80 81 ff 00", 3},  // 1252's upper half
      {TOLV_W("\xD800z"), 8, 0, "3f 7a 00", 2},                // lone surrogate: "?"
      {TOLV_W("abcd"), 3, 0, "61 62 00", 2},                   // cut at the last byte
      {TOLV_W("abc"), 1, 0, "00", 0},
      {TOLV_W("\u00E9\u20AC"), 8, 65001, "c3 a9 e2 82 ac 00", 5},
      {TOLV_W("\U0001F600"), 5, 65001, "f0 9f 98 80 00", 4},
      {TOLV_W("\xD800"), 4, 65001, "ef bf bd 00", 3},          // lone surrogate: U+FFFD
      // Too small for UTF-8: a sequence that does not fit whole is dropped.
      {TOLV_W("a\u20AC"), 4, 65001, "61 00", 1},               // 61 e2 82 ac filled it
      {TOLV_W("\u00E9"), 2, 65001, "00", 0},
      {TOLV_W("\U0001F600"), 4, 65001, "00", 0},
      {TOLV_W("ab\u20AC"), 4, 65001, "61 62 00", 2},           // only 61 62 were converted
      {TOLV_W("a\u00E9\u00E9"), 5, 65001, "61 c3 a9 00", 3},
  };
  for (const Case& c : cases) {
    // Stale bytes in the buffer must never become part of the text.
    std::vector<char> buffer(static_cast<size_t>(c.size), 'Z');
    const INT index = WideToCodePage(c.text, buffer.data(), c.size, c.codePage);
    const std::string got = ToHex(reinterpret_cast<const BYTE*>(buffer.data()),
                                  std::strlen(buffer.data()) + 1);
    EXPECT_EQ(got, Spaced(c.expected)) << "case expecting " << c.expected;
    EXPECT_EQ(index, c.index) << "case expecting " << c.expected;
  }
}

TEST(WideToCodePage, WritesEveryCodeUnitAsTheConversionWithDefaultCharacterQuestionMark) {
  // WideToCodePage leaves the default character to the code page where that
  // is "?" already; this holds it to an explicit "?", unit by unit, on the
  // platform's own conversion under Wine. Surrogate halves are single units.
  const INT codePages[] = {0, 1252};
  for (const INT codePage : codePages) {
    long mismatches = 0;
    std::string first;
    for (unsigned u = 1; u <= 0xFFFF; ++u) {
      const WCHAR text[2] = {static_cast<WCHAR>(u), 0};
      char ours[8] = {};
      char real[8] = {};
      const INT index = WideToCodePage(text, ours, sizeof ours, codePage);
      const int written = WideCharToMultiByte(static_cast<UINT>(codePage), 0, text, -1, real,
                                              sizeof real, "?", nullptr);
      if (written < 1 || index != written - 1 || std::memcmp(ours, real, sizeof ours) != 0) {
        if (mismatches++ == 0) first = std::to_string(u);
      }
    }
    EXPECT_EQ(mismatches, 0) << "code page " << codePage << ", first at code unit " << first;
  }
}

TEST(WideToCodePage, RefusesCodePageMinusOneAndNullArguments) {
  char buffer[8];
  EXPECT_FAIL_STOP(WideToCodePage(TOLV_W("a"), buffer, 8, -1));
  EXPECT_FAIL_STOP(WideToCodePage(TOLV_W(""), buffer, 8, -1));
  EXPECT_FAIL_STOP(WideToCodePage(nullptr, buffer, 8, 0));
  EXPECT_FAIL_STOP(WideToCodePage(TOLV_W("a"), nullptr, 8, 0));
  EXPECT_FAIL_STOP(WideToCodePage(TOLV_W("a"), buffer, 0, 0));
}

struct ToWideCase {
  const char* hex;  // terminator included
  INT codePage;
  const WCHAR* expected;
};

const ToWideCase kToWideCases[] = {
    {"61 62 63 00", 0, TOLV_W("abc")},
    {"00", 0, TOLV_W("")},
    {"80 81 8d 8f 90 9d e9 00", 0, TOLV_W("\u20AC\u0081\u008D\u008F\u0090\u009D\u00E9")},
    {"c3 a9 00", 0, TOLV_W("\u00C3\u00A9")},
    {"c3 a9 00", 65001, TOLV_W("\u00E9")},
    {"f0 9f 98 80 00", 65001, TOLV_W("\U0001F600")},
    {"61 e2 82 00", 65001, TOLV_W("a\uFFFD")},         // cut short
    {"c0 80 00", 65001, TOLV_W("\uFFFD\uFFFD")},       // overlong
    {"ed a0 80 00", 65001, TOLV_W("\uFFFD\uFFFD")},    // encoded surrogate
    {"61 62 63 00", 12345, TOLV_W("")},                // a code page the platform rejects
};

TEST(CodePageToWide, ConvertsInTheGivenCodePage) {
  for (const ToWideCase& c : kToWideCases) {
    const ExactText text(c.hex);
    WCHAR* wide = CodePageToWide(text.get(), c.codePage);
    EXPECT_EQ(Wide(wide), Wide(c.expected)) << c.hex << " in " << c.codePage;
    delete[] wide;
    WCHAR* copy = CodePageToWideMalloc(text.get(), c.codePage);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Wide(copy), Wide(c.expected)) << c.hex << " in " << c.codePage << " (malloc)";
    std::free(copy);
  }
}

TEST(CodePageToWide, MinusOneDecidesPerText) {
  const ToWideCase cases[] = {
      {"c3 a9 00", -1, TOLV_W("\u00E9")},         // UTF-8
      {"e9 00", -1, TOLV_W("\u00E9")},            // not UTF-8: ANSI
      {"c3 a9 e9 00", -1, TOLV_W("\u00C3\u00A9\u00E9")},
      {"c0 80 00", -1, TOLV_W("\uFFFD\uFFFD")},   // UTF-8 by shape, then decoded as UTF-8
      {"70 6c 61 69 6e 00", -1, TOLV_W("plain")},
  };
  for (const ToWideCase& c : cases) {
    const ExactText text(c.hex);
    WCHAR* wide = CodePageToWide(text.get(), c.codePage);
    EXPECT_EQ(Wide(wide), Wide(c.expected)) << c.hex;
    delete[] wide;
  }
}

TEST(CodePageToWide, NullTextEndsTheProcess) {
  EXPECT_FAIL_STOP(CodePageToWide(nullptr, 0));
  EXPECT_FAIL_STOP(CodePageToWideMalloc(nullptr, 0));
}

}  // namespace
