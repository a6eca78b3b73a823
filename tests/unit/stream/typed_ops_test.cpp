// The wire encodings of the typed operations, their reads past the end, the
// text-read rules, and round trips of every kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "tests/support/fail_stop_test.h"
#include "tests/unit/stream/stream_test_util.h"
#include "text/tolv_string.h"

namespace {

using stream_test::Bytes;
using stream_test::Spaced;
using stream_test::Wrapped;

std::u16string Wide(const WCHAR* text) {
  std::u16string out;
  for (; *text != 0; ++text) out += static_cast<char16_t>(*text);
  return out;
}

// ---- writes ---------------------------------------------------------------

struct WriteCase {
  const char* name;
  std::function<void(DataStream&)> write;
  const char* expected;
};

class TypedWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TypedWrites, PutExactlyTheseBytes) {
  DataStream s;
  GetParam().write(s);
  EXPECT_EQ(Bytes(s), Spaced(GetParam().expected));
  EXPECT_EQ(s.m_nExt, s.m_nLen);
}

RECT MakeRect(LONG left, LONG top, LONG right, LONG bottom) {
  RECT r;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  return r;
}

WINDOWPLACEMENT MakePlacement() {
  WINDOWPLACEMENT p;
  p.length = 1234;  // not carried
  p.flags = 0x11;
  p.showCmd = 0x22;
  p.ptMinPosition.x = 1;
  p.ptMinPosition.y = 2;
  p.ptMaxPosition.x = 3;
  p.ptMaxPosition.y = 4;
  p.rcNormalPosition = MakeRect(5, 6, 7, 8);
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, TypedWrites,
    ::testing::Values(
        WriteCase{"Write32ThenWrite16",
                  [](DataStream& s) { s.Write32(static_cast<std::int32_t>(1)).Write16(static_cast<std::uint16_t>(2)); },
                  "01000000 0200"},
        WriteCase{"EveryEightBitOverload",
                  [](DataStream& s) {
                    s.Write8(static_cast<std::uint8_t>(0xFE)).Write8('A').Write8(static_cast<std::int8_t>(-1));
                  },
                  "fe 41 ff"},
        WriteCase{"EverySixteenBitOverload",
                  [](DataStream& s) {
                    s.Write16(static_cast<std::uint16_t>(0x1234)).Write16(static_cast<std::int16_t>(-2));
                  },
                  "3412 feff"},
        WriteCase{"EveryThirtyTwoBitOverload",
                  [](DataStream& s) {
                    s.Write32(0x12345678u)
                        .Write32(static_cast<std::int32_t>(-2))
                        .Write32(1.0f)
                        .Write32(ByteCount{7});
                  },
                  "78563412 feffffff 0000803f 07000000"},
        WriteCase{"Write64",
                  [](DataStream& s) { s.Write64(0x0102030405060708ull); },
                  "0807060504030201"},
        WriteCase{"PointAndPair",
                  [](DataStream& s) {
                    POINT p{-1, 2};
                    s.WritePoint(p).WritePair(PairValue{3, -4});
                  },
                  "ffffffff 02000000 03000000 fcffffff"},
        WriteCase{"RectPutsTopBeforeLeft",
                  [](DataStream& s) { s.WriteRect(MakeRect(1, 2, 3, 4)); },
                  "02000000 01000000 03000000 04000000"},
        WriteCase{"PlacementLeavesOutLengthAndPutsMaxFirst",
                  [](DataStream& s) { s.WritePlacement(MakePlacement()); },
                  "11000000 22000000 03000000 04000000 01000000 02000000 "
                  "06000000 05000000 07000000 08000000"},
        WriteCase{"BlockWithBytes",
                  [](DataStream& s) {
                    BYTE bytes[] = {0xAA, 0xBB};
                    s.WriteBlock(DataBlock{1, 2, 3, 2, bytes});
                  },
                  "01000000 02000000 03000000 02000000 aabb"},
        WriteCase{"EmptyBlockWithNullPointer",
                  [](DataStream& s) { s.WriteBlock(DataBlock{9, 0, 0, 0, nullptr}); },
                  "09000000 00000000 00000000 00000000"},
        WriteCase{"NarrowText", [](DataStream& s) { s.WriteText("abc"); }, "61626300"},
        WriteCase{"NullNarrowTextIsEmpty", [](DataStream& s) { s.WriteText(nullptr); }, "00"},
        WriteCase{"WideText", [](DataStream& s) { s.WriteWideText(TOLV_W("abc")); }, "6100620063000000"},
        WriteCase{"NullWideTextIsEmpty", [](DataStream& s) { s.WriteWideText(nullptr); }, "0000"},
        WriteCase{"StringAsUtf16",
                  [](DataStream& s) {
                    TolvString text(TOLV_W("hi"));
                    s.WriteString(text);
                  },
                  "68006900 0000"},
        WriteCase{"BareStringIsEmptyText",
                  [](DataStream& s) {
                    TolvString text;
                    s.WriteString(text);
                  },
                  "0000"},
        WriteCase{"StreamIgnoresTheOthersReadPosition",
                  [](DataStream& s) {
                    Wrapped other("0102030405");
                    BYTE skip[3];
                    other->ReadBytes(skip, 3);
                    s.WriteStream(*other);
                    EXPECT_EQ(other->m_iPos, 3);
                  },
                  "0102030405"},
        WriteCase{"EmptyStreamWritesNothing",
                  [](DataStream& s) {
                    DataStream other;
                    s.Write8(static_cast<std::uint8_t>(1)).WriteStream(other);
                  },
                  "01"}),
    stream_test::CaseName());

// ---- reads ----------------------------------------------------------------

// Each case reads from a wrapping stream and describes what it got as text.
struct ReadCase {
  const char* name;
  const char* data;
  std::function<std::string(DataStream&)> read;
  const char* expected;
  INT position;
};

class TypedReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TypedReads, YieldTheseValuesAndPosition) {
  const ReadCase& c = GetParam();
  // The byte after the data is not zero: a scan that passes m_nLen shows.
  Wrapped w(c.data, "7a7a7a7a00000000");
  EXPECT_EQ(c.read(*w), c.expected);
  EXPECT_EQ(w->m_iPos, c.position);
}

std::string Num(std::int64_t v) { return std::to_string(v); }

std::string RectText(const RECT& r) {
  return Num(r.left) + "," + Num(r.top) + "," + Num(r.right) + "," + Num(r.bottom);
}

std::string RefText(DataStream& s, const char* ref) {
  // An in-place text is bounded by the data's end when it has no terminator.
  const char* end = reinterpret_cast<const char*>(s.m_pData + s.m_nLen);
  const bool inBuffer = s.m_pData != nullptr && ref >= reinterpret_cast<const char*>(s.m_pData) && ref < end;
  std::string text;
  for (const char* p = ref; (!inBuffer || p < end) && *p != 0; ++p) text += *p;
  return (inBuffer ? "@" + Num(ref - reinterpret_cast<const char*>(s.m_pData)) : std::string("@const")) + ":" + text;
}

INSTANTIATE_TEST_SUITE_P(
    Decodings, TypedReads,
    ::testing::Values(
        ReadCase{"Scalars", "01000000 0200 03 0807060504030201",
                 [](DataStream& s) {
                   std::int32_t a = 0;
                   std::uint16_t b = 0;
                   char c = 0;
                   std::uint64_t d = 0;
                   s.Read32(a).Read16(b).Read8(c).Read64(d);
                   return Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(static_cast<std::int64_t>(d));
                 },
                 "1 2 3 72623859790382856", 15},
        ReadCase{"SignedOverloadsExtendTheSign", "ff feff feffffff 0000c0bf 05000000",
                 [](DataStream& s) {
                   std::int8_t a = 0;
                   std::int16_t b = 0;
                   std::int32_t c = 0;
                   float d = 0;
                   ByteCount e{};
                   std::uint32_t f = 0;
                   s.Read8(a).Read16(b).Read32(c).Read32(d);
                   Wrapped again("05000000 05000000");
                   again->Read32(e).Read32(f);
                   return Num(a) + " " + Num(b) + " " + Num(c) + " " + std::to_string(d) + " " +
                          Num(static_cast<std::int32_t>(e)) + " " + Num(f);
                 },
                 "-1 -2 -2 -1.500000 5 5", 11},
        ReadCase{"NumbersOneByteShortAreZeroAtTheEnd", "010203",
                 [](DataStream& s) {
                   std::uint32_t v = 99;
                   s.Read32(v);
                   Wrapped seven("01020304050607", "7a");
                   std::uint64_t w = 99;
                   seven->Read64(w);
                   return Num(v) + " " + Num(static_cast<std::int64_t>(w)) + " " + Num(seven->m_iPos);
                 },
                 "0 0 7", 3},
        ReadCase{"Read64WithFiveLeftIsZeroAtTheEnd", "0102030405",
                 [](DataStream& s) {
                   std::uint64_t v = 99;
                   s.Read64(v);
                   return Num(static_cast<std::int64_t>(v));
                 },
                 "0", 5},
        ReadCase{"RectRestoresTopBeforeLeft", "02000000 01000000 03000000 04000000",
                 [](DataStream& s) {
                   RECT r;
                   s.ReadRect(r);
                   return RectText(r);
                 },
                 "1,2,3,4", 16},
        ReadCase{"RectShortOfDataKeepsWholeFieldsOnly", "02000000 01000000 0300",
                 [](DataStream& s) {
                   RECT r = MakeRect(9, 9, 9, 9);
                   s.ReadRect(r);
                   return RectText(r);
                 },
                 "1,2,0,0", 10},
        ReadCase{"PointAndPair", "ffffffff 02000000 03000000 fcffffff",
                 [](DataStream& s) {
                   POINT p{};
                   PairValue v{};
                   s.ReadPoint(p).ReadPair(v);
                   return Num(p.x) + "," + Num(p.y) + " " + Num(v.m_nFirst) + "," + Num(v.m_nSecond);
                 },
                 "-1,2 3,-4", 16},
        ReadCase{"PlacementPastTheEndHasLength44", "",
                 [](DataStream& s) {
                   WINDOWPLACEMENT p = MakePlacement();
                   s.ReadPlacement(p);
                   return Num(p.length) + " " + Num(p.flags) + " " + Num(p.ptMaxPosition.x) + " " +
                          RectText(p.rcNormalPosition);
                 },
                 "44 0 0 0,0,0,0", 0},
        ReadCase{"BlockCountBeyondDataGivesZeros", "01000000 02000000 03000000 04000000 aabb",
                 [](DataStream& s) {
                   DataBlock b{};
                   s.ReadBlock(b);
                   std::string out = Num(b.dwValue1) + Num(b.dwValue2) + Num(b.dwValue3) + " " + Num(b.nCount) +
                                     " " + stream_test::ToHex(b.pBytes, 4);
                   std::free(b.pBytes);
                   return out;
                 },
                 "123 4 00 00 00 00", 18},
        ReadCase{"BlockPastTheEndHasCountZeroAndABlock", "",
                 [](DataStream& s) {
                   DataBlock b{7, 7, 7, 7, nullptr};
                   s.ReadBlock(b);
                   std::string out = Num(b.dwValue1) + " " + Num(b.nCount) + " " + (b.pBytes ? "block" : "null");
                   std::free(b.pBytes);
                   return out;
                 },
                 "0 0 block", 0},
        ReadCase{"TextRefThreeTimes", "61620063",
                 [](DataStream& s) {
                   const char* a = nullptr;
                   const char* b = nullptr;
                   const char* c = nullptr;
                   s.ReadTextRef(&a);
                   const INT afterFirst = s.m_iPos;
                   s.ReadTextRef(&b).ReadTextRef(&c);
                   return RefText(s, a) + " " + Num(afterFirst) + " " + RefText(s, b) + " " + RefText(s, c);
                 },
                 "@0:ab 3 @3:c @const:", 4},
        ReadCase{"TextPtrRunsToTheEndWithoutTerminator", "6162",
                 [](DataStream& s) {
                   char* a = nullptr;
                   s.ReadTextPtr(&a);
                   return RefText(s, a);
                 },
                 "@0:ab", 2},
        ReadCase{"TextCopyOfTerminatedText", "616200 7a",
                 [](DataStream& s) {
                   char* a = nullptr;
                   s.ReadTextCopy(&a);
                   std::string out = a;
                   std::free(a);
                   return out;
                 },
                 "ab", 3},
        ReadCase{"TextCopyOnEmptyStreamIsANewEmptyText", "",
                 [](DataStream& s) {
                   char* a = nullptr;
                   s.ReadTextCopy(&a);
                   std::string out = a == nullptr ? "null" : "[" + std::string(a) + "]";
                   std::free(a);
                   return out;
                 },
                 "[]", 0},
        // Units are counted from the text's start: the zero bytes straddling
        // two units (41 00 | 00 42) are no terminator.
        ReadCase{"WideCopyStepsInWholeUnits", "7a 4100 0042 0000",
                 [](DataStream& s) {
                   char skip = 0;
                   WCHAR* w = nullptr;
                   s.Read8(skip).ReadWideCopy(&w);
                   std::u16string text = Wide(w);
                   std::free(w);
                   return Num(static_cast<std::int64_t>(text.size())) + " " + Num(text[0]) + " " + Num(text[1]);
                 },
                 "2 65 16896", 7},
        ReadCase{"WideRefInPlace", "6100 6200 0000 6300 0000",
                 [](DataStream& s) {
                   const WCHAR* a = nullptr;
                   s.ReadWideRef(&a);
                   return Num(reinterpret_cast<const BYTE*>(a) - s.m_pData);
                 },
                 "0", 6},
        ReadCase{"WideReadsAtTheEndAreEmpty", "0000",
                 [](DataStream& s) {
                   const WCHAR* ref = nullptr;
                   WCHAR* copy = nullptr;
                   s.ReadWideRef(&ref).ReadWideRef(&ref).ReadWideCopy(&copy);
                   std::string out = Num(ref[0]) + " " + Num(copy[0]);
                   std::free(copy);
                   return out;
                 },
                 "0 0", 2},
        ReadCase{"StringReplacesContentAndIsEmptyAtTheEnd", "6800 6900 0000",
                 [](DataStream& s) {
                   TolvString text(TOLV_W("old text"));
                   s.ReadString(text);
                   std::string out = Num(text.m_nCount) + (text.Equals(TOLV_W("hi")) ? " hi" : " ?");
                   s.ReadString(text);
                   return out + " " + Num(text.m_nCount) + (text.Equals(TOLV_W("")) ? " empty" : " ?");
                 },
                 "2 hi 0 empty", 6}),
    stream_test::CaseName());

// ---- round trips ----------------------------------------------------------

TEST(TypedOps, EveryKindRoundTrips) {
  DataStream out;
  BYTE blockBytes[] = {1, 2, 3};
  TolvString text(TOLV_W("t\u00e9xt"));
  out.Write64(0xFFFFFFFF00000001ull)
      .Write8(static_cast<std::uint8_t>(200))
      .WriteBlock(DataBlock{0xFFFFFFFFu, 2, 3, 3, blockBytes})
      .WritePlacement(MakePlacement())
      .Write16(static_cast<std::uint16_t>(65535))
      .Write32(3.25f)
      .Write8('z')
      .Write32(0x80000000u)
      .WriteString(text)
      .WriteWideText(TOLV_W("wide"))
      .WritePoint(POINT{-7, 8})
      .WritePair(PairValue{INT32_MIN, INT32_MAX})
      .WriteRect(MakeRect(-1, -2, -3, -4))
      .Write16(static_cast<std::int16_t>(-32768))
      .Write32(static_cast<std::int32_t>(-5))
      .WriteText("narrow")
      .Write8(static_cast<std::int8_t>(-128))
      .Write32(ByteCount{12});

  DataStream in(out.GetData(), out.GetLength());
  std::uint64_t u64 = 0;
  std::uint8_t u8 = 0;
  DataBlock block{};
  WINDOWPLACEMENT placement{};
  std::uint16_t u16 = 0;
  float f = 0;
  char c = 0;
  std::uint32_t u32 = 0;
  TolvString readText;
  WCHAR* wide = nullptr;
  POINT point{};
  PairValue pair{};
  RECT rect{};
  std::int16_t i16 = 0;
  std::int32_t i32 = 0;
  char* narrow = nullptr;
  std::int8_t i8 = 0;
  ByteCount count{};
  in.Read64(u64)
      .Read8(u8)
      .ReadBlock(block)
      .ReadPlacement(placement)
      .Read16(u16)
      .Read32(f)
      .Read8(c)
      .Read32(u32)
      .ReadString(readText)
      .ReadWideCopy(&wide)
      .ReadPoint(point)
      .ReadPair(pair)
      .ReadRect(rect)
      .Read16(i16)
      .Read32(i32)
      .ReadTextCopy(&narrow)
      .Read8(i8)
      .Read32(count);

  EXPECT_EQ(in.m_iPos, in.m_nLen);
  EXPECT_EQ(u64, 0xFFFFFFFF00000001ull);
  EXPECT_EQ(u8, 200);
  EXPECT_EQ(block.dwValue1, 0xFFFFFFFFu);
  EXPECT_EQ(block.dwValue3, 3u);
  ASSERT_EQ(block.nCount, 3);
  EXPECT_EQ(std::memcmp(block.pBytes, blockBytes, 3), 0);
  const WINDOWPLACEMENT expected = MakePlacement();
  EXPECT_EQ(placement.length, sizeof(WINDOWPLACEMENT));
  EXPECT_EQ(placement.flags, expected.flags);
  EXPECT_EQ(placement.showCmd, expected.showCmd);
  EXPECT_EQ(placement.ptMinPosition.x, expected.ptMinPosition.x);
  EXPECT_EQ(placement.ptMaxPosition.y, expected.ptMaxPosition.y);
  EXPECT_EQ(RectText(placement.rcNormalPosition), RectText(expected.rcNormalPosition));
  EXPECT_EQ(u16, 65535);
  EXPECT_EQ(f, 3.25f);
  EXPECT_EQ(c, 'z');
  EXPECT_EQ(u32, 0x80000000u);
  EXPECT_TRUE(readText.Equals(TOLV_W("t\u00e9xt")));
  EXPECT_EQ(Wide(wide), u"wide");
  EXPECT_EQ(point.x, -7);
  EXPECT_EQ(point.y, 8);
  EXPECT_EQ(pair.m_nFirst, INT32_MIN);
  EXPECT_EQ(pair.m_nSecond, INT32_MAX);
  EXPECT_EQ(RectText(rect), "-1,-2,-3,-4");
  EXPECT_EQ(i16, -32768);
  EXPECT_EQ(i32, -5);
  EXPECT_STREQ(narrow, "narrow");
  EXPECT_EQ(i8, -128);
  EXPECT_EQ(static_cast<std::int32_t>(count), 12);
  std::free(block.pBytes);
  std::free(wide);
  std::free(narrow);
}

// ---- refusals -------------------------------------------------------------

struct FailCase {
  const char* name;
  std::function<void()> run;
};

class TypedOpsFailStop : public ::testing::TestWithParam<FailCase> {};

TEST_P(TypedOpsFailStop, EndsTheProcess) {
  EXPECT_FAIL_STOP(GetParam().run());
}

// Reads through a wrapping stream over data followed by a zero byte that
// lies outside the stream.
template <typename Out>
std::function<void()> ReadsFrom(const char* data, DataStream& (DataStream::*read)(Out**)) {
  return [data, read] {
    Wrapped w(data, "0000");
    Out* out = nullptr;
    ((*w).*read)(&out);
  };
}

template <typename Out>
std::function<void()> NullOut(DataStream& (DataStream::*read)(Out**)) {
  return [read] {
    Wrapped w("610000");
    ((*w).*read)(nullptr);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedOpsFailStop,
    ::testing::Values(
        FailCase{"TextCopyWithoutTerminator", ReadsFrom("6162", &DataStream::ReadTextCopy)},
        FailCase{"WideCopyWithoutTerminator", ReadsFrom("61006200", &DataStream::ReadWideCopy)},
        FailCase{"WideRefWithHalfAUnitLeft", ReadsFrom("610062", &DataStream::ReadWideRef)},
        FailCase{"WideCopyWithHalfAUnitLeft", ReadsFrom("610000", &DataStream::ReadWideCopy)},
        FailCase{"TextRefNullOut", NullOut(&DataStream::ReadTextRef)},
        FailCase{"TextCopyNullOut", NullOut(&DataStream::ReadTextCopy)},
        FailCase{"WideCopyNullOut", NullOut(&DataStream::ReadWideCopy)},
        FailCase{"TextPtrNullOut", NullOut(&DataStream::ReadTextPtr)},
        FailCase{"WideRefNullOut", NullOut(&DataStream::ReadWideRef)},
        FailCase{"ReadPointerNullOut", NullOut(&DataStream::GetReadPointer)},
        FailCase{"BlockWithNegativeCount",
                 [] {
                   DataStream s;
                   s.WriteBlock(DataBlock{0, 0, 0, -1, nullptr});
                 }},
        FailCase{"BlockReadWithNegativeCount",
                 [] {
                   Wrapped w("00000000 00000000 00000000 ffffffff");
                   DataBlock b{};
                   w->ReadBlock(b);
                 }},
        FailCase{"TypedWriteToWrappingStream",
                 [] {
                   Wrapped w("00");
                   w->Write8(static_cast<std::uint8_t>(1));
                 }},
        FailCase{"BrokenStringWritten",
                 [] {
                   TolvString text(TOLV_W("ab"));
                   text.m_nCount = 5;  // past its capacity
                   DataStream s;
                   s.WriteString(text);
                 }},
        FailCase{"BrokenStringRead",
                 [] {
                   TolvString text(TOLV_W("ab"));
                   text.m_pText[text.m_nCount] = 'x';  // terminator gone
                   Wrapped w("6100 0000");
                   w->ReadString(text);
                 }}),
    stream_test::CaseName());

}  // namespace
