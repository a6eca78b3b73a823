// TolvData: texts on the wire in the stream's code page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "stream/codepage_stream.h"
#include "tests/support/fail_stop_test.h"
#include "tests/unit/stream/stream_test_util.h"
#include "text/tolv_string.h"

namespace {

using Wide = std::basic_string<WCHAR>;
using stream_test::Bytes;
using stream_test::FromHex;
using stream_test::Spaced;

Wide Text(const TolvString& s) {
  return s.m_pText == nullptr ? Wide() : Wide(s.m_pText, static_cast<size_t>(s.m_nCount));
}

// A received payload: a heap copy of exactly its bytes, nothing after them,
// under a read-only TolvData; a read past the data shows under ASan.
class Payload {
 public:
  explicit Payload(const char* hex, INT codePage = 0)
      : m_vBytes(FromHex(hex)),
        m_pBlock(Copy(m_vBytes), &std::free),
        m_stream(m_pBlock.get(), static_cast<INT>(m_vBytes.size())) {
    m_stream.m_nCodePage = codePage;
  }
  Payload(const Payload&) = delete;
  Payload& operator=(const Payload&) = delete;
  TolvData& operator*() { return m_stream; }
  TolvData* operator->() { return &m_stream; }

 private:
  static BYTE* Copy(const std::vector<BYTE>& bytes) {
    if (bytes.empty()) return nullptr;
    auto* block = static_cast<BYTE*>(std::malloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
  }

  std::vector<BYTE> m_vBytes;
  std::unique_ptr<BYTE, decltype(&std::free)> m_pBlock;  // outlives m_stream
  TolvData m_stream;
};

TEST(TolvData, BothFormsStartInTheAnsiCodePage) {
  TolvData owning;
  EXPECT_EQ(owning.m_nCodePage, 0);
  EXPECT_EQ(owning.m_bOwner, 1);
  BYTE byte = 0;
  TolvData wrapping(&byte, 1);
  EXPECT_EQ(wrapping.m_nCodePage, 0);
  EXPECT_EQ(wrapping.m_bReadOnly, 1);
}

struct WriteCase {
  INT codePage;
  const WCHAR* text;
  const char* wire;
};

const WriteCase kWriteCases[] = {
    {0, TOLV_W("abc"), "61 62 63 00"},
    {0, TOLV_W(""), "00"},
    {0, TOLV_W("x\u4E00y"), "78 3f 79 00"},               // outside 1252: "?"
    {0, TOLV_W("\U0001F600"), "3f 3f 00"},                // one "?" per code unit
    {0, TOLV_W("\u20AC\u00E9\u0081"), "80 e9 81 00"},
    {65001, TOLV_W("\u00E9\u20AC"), "c3 a9 e2 82 ac 00"},
    {65001, TOLV_W("a\U0001F600"), "61 f0 9f 98 80 00"},
    {65001, TOLV_W(""), "00"},
    {65001, TOLV_W("\xDC00"), "ef bf bd 00"},              // lone surrogate: U+FFFD
};

TEST(TolvData, WritesTextsInItsCodePageWithAZeroByte) {
  for (const WriteCase& c : kWriteCases) {
    TolvData viaString;
    viaString.m_nCodePage = c.codePage;
    TolvString s(c.text);
    // Through the base class, as handlers chain their writes.
    DataStream& base = viaString;
    base.WriteString(s).WriteString(s);
    EXPECT_EQ(Bytes(viaString), Spaced((std::string(c.wire) + " " + c.wire).c_str()))
        << c.wire << " in " << c.codePage;

    TolvData viaWide;
    viaWide.m_nCodePage = c.codePage;
    static_cast<DataStream&>(viaWide).WriteWideText(c.text);
    EXPECT_EQ(Bytes(viaWide), Spaced(c.wire)) << c.wire << " in " << c.codePage;
  }
}

TEST(TolvData, WritesNullAndBareTextsAsTheEmptyText) {
  TolvData s;
  TolvString bare;
  s.WriteWideText(nullptr);
  s.WriteString(bare);
  EXPECT_EQ(Bytes(s), Spaced("00 00"));
}

TEST(TolvData, WritesLongUtf8TextsWhole) {
  // 3 bytes per code unit, and 4 per surrogate pair: the buffers must hold them.
  struct Case {
    Wide text;
    std::string wire;
  };
  std::string euros, faces;
  for (int i = 0; i < 1000; ++i) euros += "\xE2\x82\xAC";
  for (int i = 0; i < 500; ++i) faces += "\xF0\x9F\x98\x80";
  const Wide euroText(1000, static_cast<WCHAR>(0x20AC));
  Wide faceText;
  for (int i = 0; i < 500; ++i) faceText += TOLV_W("\U0001F600");
  const Case cases[] = {{euroText, euros}, {faceText, faces}};
  for (const Case& c : cases) {
    TolvData viaString, viaWide;
    viaString.m_nCodePage = viaWide.m_nCodePage = 65001;
    TolvString s(c.text.c_str());
    viaString.WriteString(s);
    viaWide.WriteWideText(c.text.c_str());
    const std::string expected = c.wire + std::string(1, '\0');
    for (TolvData* written : {&viaString, &viaWide}) {
      ASSERT_EQ(written->m_nLen, static_cast<INT>(expected.size()));
      EXPECT_EQ(std::memcmp(written->m_pData, expected.data(), expected.size()), 0);
    }
  }
}

// The writers size their conversion buffer as (length + 1) units of 4 or 2
// (strings) and 3 or 2 (UTF-16 texts) bytes. Sizes that pass 2,147,483,647
// must end the process, not wrap: (1,431,655,765 + 1) * 3 is 2^32 + 2, a
// 2-byte buffer in 32 bits.
TEST(TolvData, ConversionBufferSizeIsExactAndNeverWraps) {
  struct Case {
    std::int64_t length, perUnit, bytes;
  } const cases[] = {{0, 2, 2}, {0, 4, 4}, {3, 3, 12}, {1000, 3, 3003}, {1'073'741'822, 2, 2'147'483'646}};
  for (const Case& c : cases) {
    EXPECT_EQ(ConversionBufferSize(c.length, c.perUnit), c.bytes) << c.length << " x " << c.perUnit;
  }
  EXPECT_FAIL_STOP(ConversionBufferSize(1'431'655'765, 3));
  EXPECT_FAIL_STOP(ConversionBufferSize(1'073'741'823, 2));
  EXPECT_FAIL_STOP(ConversionBufferSize(-1, 2));
}

TEST(TolvData, WriteTextKeepsTheBytesAsTheyAre) {
  TolvData s;
  s.WriteText("\xC3\xA9");
  s.WriteText(nullptr);
  EXPECT_EQ(Bytes(s), Spaced("c3 a9 00 00"));
}

TEST(TolvData, WritingATextWithCodePageMinusOneEndsTheProcess) {
  TolvData s;
  s.m_nCodePage = -1;
  TolvString text(TOLV_W("a"));
  TolvString empty(TOLV_W(""));
  TolvString bare;
  EXPECT_FAIL_STOP(s.WriteString(text));
  EXPECT_FAIL_STOP(s.WriteString(empty));
  EXPECT_FAIL_STOP(s.WriteString(bare));
  EXPECT_FAIL_STOP(s.WriteWideText(TOLV_W("a")));
  EXPECT_FAIL_STOP(s.WriteWideText(TOLV_W("")));
  EXPECT_FAIL_STOP(s.WriteWideText(nullptr));
}

TEST(TolvData, WritingToAReceivedPayloadEndsTheProcess) {
  Payload p("61 00");
  TolvString text(TOLV_W("a"));
  EXPECT_FAIL_STOP(p->WriteString(text));
  EXPECT_FAIL_STOP(p->WriteWideText(TOLV_W("")));
}

TEST(TolvData, ReadsTextsInItsCodePage) {
  struct Case {
    const char* wire;
    INT codePage;
    std::vector<Wide> texts;
  };
  const Case cases[] = {
      {"61 62 00 00 63 00", 0, {TOLV_W("ab"), TOLV_W(""), TOLV_W("c")}},
      {"c3 a9 00 80 00", 0, {TOLV_W("\u00C3\u00A9"), TOLV_W("\u20AC")}},
      {"c3 a9 00 f0 9f 98 80 00", 65001, {TOLV_W("\u00E9"), TOLV_W("\U0001F600")}},
      {"e2 82 00 41 00", 65001, {TOLV_W("\uFFFD"), TOLV_W("A")}},
      // -1 decides per text.
      {"c3 a9 00 e9 00 61 00", -1, {TOLV_W("\u00E9"), TOLV_W("\u00E9"), TOLV_W("a")}},
  };
  for (const Case& c : cases) {
    Payload viaString(c.wire, c.codePage);
    Payload viaCopy(c.wire, c.codePage);
    for (const Wide& expected : c.texts) {
      TolvString s(TOLV_W("old content"));
      static_cast<DataStream&>(*viaString).ReadString(s);
      EXPECT_EQ(Text(s), expected) << c.wire;
      WCHAR* copy = nullptr;
      static_cast<DataStream&>(*viaCopy).ReadWideCopy(&copy);
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(Wide(copy), expected) << c.wire << " (copy)";
      std::free(copy);
    }
    EXPECT_EQ(viaString->m_iPos, viaString->m_nLen) << c.wire;
    EXPECT_EQ(viaCopy->m_iPos, viaCopy->m_nLen) << c.wire;
  }
}

TEST(TolvData, ReadingAtTheEndGivesTheEmptyTextAndStays) {
  Payload p("61 00");
  TolvString s;
  p->ReadString(s);
  ASSERT_EQ(Text(s), Wide(TOLV_W("a")));
  for (int again = 0; again < 2; ++again) {
    s.Assign(TOLV_W("stale"));
    p->ReadString(s);
    EXPECT_EQ(Text(s), Wide()) << "read " << again;
    EXPECT_EQ(p->m_iPos, 2) << "read " << again;
    WCHAR* copy = nullptr;
    p->ReadWideCopy(&copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Wide(copy), Wide());
    std::free(copy);
    EXPECT_EQ(p->m_iPos, 2);
  }
  TolvData empty;
  s.Assign(TOLV_W("stale"));
  empty.ReadString(s);
  EXPECT_EQ(Text(s), Wide());
}

TEST(TolvData, ALastTextWithoutItsZeroByteRunsToTheEndOfTheData) {
  // Nothing follows the payload in memory: the conversion must stop at m_nLen.
  struct Case {
    const char* wire;
    INT codePage;
    Wide first;
    Wide last;
  };
  const Case cases[] = {
      {"61 00 62 63", 0, TOLV_W("a"), TOLV_W("bc")},
      {"61 00 c3 a9", 0, TOLV_W("a"), TOLV_W("\u00C3\u00A9")},
      {"61 00 c3 a9", 65001, TOLV_W("a"), TOLV_W("\u00E9")},
      {"61 00 c3 a9", -1, TOLV_W("a"), TOLV_W("\u00E9")},
      {"61 00 e9", -1, TOLV_W("a"), TOLV_W("\u00E9")},
      {"61 00 e2 82", 65001, TOLV_W("a"), TOLV_W("\uFFFD")},
      {"61 00 e2 82", -1, TOLV_W("a"), TOLV_W("\u00E2\u201A")},  // not UTF-8: ANSI
  };
  for (const Case& c : cases) {
    Payload viaString(c.wire, c.codePage);
    Payload viaCopy(c.wire, c.codePage);
    TolvString s;
    viaString->ReadString(s);
    EXPECT_EQ(Text(s), c.first) << c.wire;
    viaString->ReadString(s);
    EXPECT_EQ(Text(s), c.last) << c.wire << " in " << c.codePage;
    EXPECT_EQ(viaString->m_iPos, viaString->m_nLen);
    viaString->ReadString(s);
    EXPECT_EQ(Text(s), Wide());

    WCHAR* copy = nullptr;
    viaCopy->ReadWideCopy(&copy);
    std::free(copy);
    viaCopy->ReadWideCopy(&copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Wide(copy), c.last) << c.wire << " in " << c.codePage << " (copy)";
    std::free(copy);
    EXPECT_EQ(viaCopy->m_iPos, viaCopy->m_nLen);
  }
}

TEST(TolvData, ReadStringOfLongTextsIsWholeAndGrowsTheTargetExactly) {
  // Lengths around the point where a read stops converting on the stack, and
  // far past it; each text terminated or, as the last one, cut at the data's
  // end. A fresh target ends with exactly the text's room; one with room of
  // its own ("old content": 12 units) grows by exactly the text's length.
  struct Case {
    std::size_t bytes;
    bool terminated;
  };
  const Case cases[] = {{511, true}, {512, true}, {513, true}, {511, false},
                        {512, false}, {513, false}, {70000, true}, {70000, false}};
  for (const Case& c : cases) {
    std::vector<BYTE> wire(c.bytes);
    Wide expected;
    for (std::size_t i = 0; i < c.bytes; ++i) {
      wire[i] = i % 7 == 3 ? 0xE9 : static_cast<BYTE>('a' + i % 26);
      expected.push_back(wire[i] == 0xE9 ? WCHAR{0x00E9} : static_cast<WCHAR>(wire[i]));
    }
    if (c.terminated) wire.push_back(0);
    const INT size = static_cast<INT>(wire.size());
    const INT units = static_cast<INT>(c.bytes);
    {
      std::unique_ptr<BYTE, decltype(&std::free)> block(static_cast<BYTE*>(std::malloc(wire.size())),
                                                        &std::free);
      std::memcpy(block.get(), wire.data(), wire.size());
      TolvData in(block.get(), size);
      TolvString fresh;
      in.ReadString(fresh);
      EXPECT_EQ(Text(fresh), expected) << c.bytes << " bytes";
      EXPECT_EQ(fresh.m_nCapacity, 2 * (units + 1)) << c.bytes << " bytes";
      EXPECT_EQ(in.m_iPos, size);
    }
    TolvData again(wire.data(), size);
    TolvString roomy(TOLV_W("old content"));
    ASSERT_EQ(roomy.m_nCapacity, 24);
    again.ReadString(roomy);
    EXPECT_EQ(Text(roomy), expected) << c.bytes << " bytes";
    EXPECT_EQ(roomy.m_nCapacity, 24 + 2 * units) << c.bytes << " bytes";
  }
}

TEST(TolvData, ReadStringGrowsByTheUnitsConvertedNotTheBytes) {
  // Multibyte texts take fewer units than bytes: the target must grow by the
  // units, on the stack path and past it, terminated or cut at the data's
  // end, with the code page given or detected.
  struct Case {
    const char* piece;  // UTF-8 bytes of one character
    Wide unit;          // its UTF-16 form
    std::size_t pieces;
    bool terminated;
    INT codePage;
  };
  const Case cases[] = {
      {"\xC3\xA9", TOLV_W("\u00E9"), 200, true, 65001},
      {"\xC3\xA9", TOLV_W("\u00E9"), 600, true, 65001},
      {"\xC3\xA9", TOLV_W("\u00E9"), 600, false, 65001},
      {"\xE2\x82\xAC", TOLV_W("\u20AC"), 171, false, -1},
      {"\xE2\x82\xAC", TOLV_W("\u20AC"), 1000, true, -1},
      {"\xF0\x9F\x98\x80", TOLV_W("\U0001F600"), 300, false, 65001},
      {"\xF0\x9F\x98\x80", TOLV_W("\U0001F600"), 300, true, -1},
  };
  for (const Case& c : cases) {
    std::string bytes;
    Wide expected;
    for (std::size_t i = 0; i < c.pieces; ++i) {
      bytes += c.piece;
      expected += c.unit;
    }
    std::vector<BYTE> wire(bytes.begin(), bytes.end());
    if (c.terminated) wire.push_back(0);
    std::unique_ptr<BYTE, decltype(&std::free)> block(static_cast<BYTE*>(std::malloc(wire.size())), &std::free);
    std::memcpy(block.get(), wire.data(), wire.size());
    TolvData in(block.get(), static_cast<INT>(wire.size()));
    in.m_nCodePage = c.codePage;
    TolvString target(TOLV_W("x"));
    ASSERT_EQ(target.m_nCapacity, 4);
    in.ReadString(target);
    const auto units = static_cast<INT>(expected.size());
    EXPECT_EQ(Text(target), expected) << bytes.size() << " bytes in " << c.codePage;
    EXPECT_EQ(target.m_nCapacity, 4 + 2 * units) << bytes.size() << " bytes in " << c.codePage;
    EXPECT_EQ(in.m_iPos, in.m_nLen);
    in.m_iPos = 0;
    WCHAR* copy = nullptr;
    in.ReadWideCopy(&copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Wide(copy), expected) << bytes.size() << " bytes in " << c.codePage << " (copy)";
    std::free(copy);
  }
}

TEST(TolvData, WritesTextsAroundTheStackBufferWhole) {
  // The writers convert short texts on the stack and long ones on the heap;
  // lengths on both sides of that point, in both code pages.
  for (const INT codePage : {0, 65001}) {
    for (const std::size_t length : {510u, 511u, 512u, 513u, 1023u, 1024u, 1025u}) {
      Wide text;
      std::string wire;
      for (std::size_t i = 0; i < length; ++i) {
        const bool accented = codePage == 65001 && i % 5 == 2;
        text.push_back(accented ? WCHAR{0x00E9} : static_cast<WCHAR>('a' + i % 26));
        wire += accented ? std::string("\xC3\xA9") : std::string(1, static_cast<char>('a' + i % 26));
      }
      wire.push_back('\0');
      TolvData viaString, viaWide;
      viaString.m_nCodePage = viaWide.m_nCodePage = codePage;
      const TolvString s(text.c_str());
      viaString.WriteString(s);
      viaWide.WriteWideText(text.c_str());
      for (TolvData* written : {&viaString, &viaWide}) {
        ASSERT_EQ(written->m_nLen, static_cast<INT>(wire.size())) << length << " in " << codePage;
        EXPECT_EQ(written->m_nExt, written->m_nLen);
        EXPECT_EQ(std::memcmp(written->m_pData, wire.data(), wire.size()), 0) << length << " in " << codePage;
      }
    }
  }
}

TEST(TolvData, ReadWideCopyWithoutAPlaceEndsTheProcess) {
  Payload p("61 00");
  EXPECT_FAIL_STOP(p->ReadWideCopy(nullptr));
}

TEST(TolvData, ReadStringRefusesABrokenString) {
  Payload p("61 00");
  TolvString broken(TOLV_W("ab"));
  broken.m_nCount = 5;  // claims more than its buffer holds
  EXPECT_FAIL_STOP(p->ReadString(broken));
  EXPECT_FAIL_STOP(TolvData().WriteString(broken));
  broken.m_nCount = 2;  // whole again, for its own destruction
}

TEST(TolvData, TextsSurviveARoundTrip) {
  struct Case {
    INT codePage;
    std::vector<Wide> texts;
  };
  const Case cases[] = {
      {0, {TOLV_W("abc"), TOLV_W(""), TOLV_W("Gr\u00FC\u00DFe \u20AC5"), TOLV_W("\u0081\u008D\u008F\u0090\u009D")}},
      {65001,
       {TOLV_W("abc"), TOLV_W(""), TOLV_W("\u4E2D\u6587"), TOLV_W("\U0001F600 \uFFFD"),
        TOLV_W("\u00E9\u0800\uFFFF")}},
  };
  for (const Case& c : cases) {
    TolvData out;
    out.m_nCodePage = c.codePage;
    for (const Wide& t : c.texts) {
      TolvString s(t.c_str());
      out.WriteString(s);
      out.WriteWideText(t.c_str());
    }
    TolvData in(out.m_pData, out.m_nLen);
    in.m_nCodePage = c.codePage;
    for (const Wide& t : c.texts) {
      TolvString s;
      in.ReadString(s);
      EXPECT_EQ(Text(s), t) << "code page " << c.codePage;
      WCHAR* copy = nullptr;
      in.ReadWideCopy(&copy);
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(Wide(copy), t) << "code page " << c.codePage << " (copy)";
      std::free(copy);
    }
    EXPECT_EQ(in.m_iPos, in.m_nLen);
  }
}

TEST(TolvData, OtherValuesKeepTheDataStreamEncoding) {
  // Only the listed text operations convert: a UTF-16 text read in place
  // stays UTF-16, and numbers keep their bytes.
  TolvData out;
  out.Write32(static_cast<std::uint32_t>(0x01020304));
  out.DataStream::WriteWideText(TOLV_W("ab"));
  EXPECT_EQ(Bytes(out), Spaced("04 03 02 01 61 00 62 00 00 00"));
  TolvData in(out.m_pData, out.m_nLen);
  std::uint32_t number = 0;
  const WCHAR* wide = nullptr;
  in.Read32(number).ReadWideRef(&wide);
  EXPECT_EQ(number, 0x01020304u);
  ASSERT_NE(wide, nullptr);
  WCHAR units[3];
  std::memcpy(units, wide, sizeof units);  // may be unaligned
  EXPECT_EQ(Wide(units, 2), Wide(TOLV_W("ab")));
}

}  // namespace
