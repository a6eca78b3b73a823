// The buffer: its two kinds, exact growth, reads past the end, and the
// fail-stops that guard its bookkeeping.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "tests/support/fail_stop_test.h"
#include "tests/unit/stream/stream_test_util.h"

namespace {

using stream_test::Bytes;
using stream_test::Spaced;
using stream_test::ToHex;
using stream_test::Wrapped;

TEST(DataStreamBuffer, NewOwningStreamIsEmptyWithoutBuffer) {
  DataStream s;
  EXPECT_EQ(s.m_iPos, 0);
  EXPECT_EQ(s.m_nExt, 0);
  EXPECT_EQ(s.m_nLen, 0);
  EXPECT_EQ(s.m_bOwner, 1);
  EXPECT_EQ(s.m_bReadOnly, 0);
  EXPECT_TRUE(s.IsValid());
  EXPECT_EQ(s.GetData(), nullptr);
  EXPECT_EQ(s.GetLength(), 0);
  BYTE* at = reinterpret_cast<BYTE*>(&s);
  s.GetReadPointer(&at);
  EXPECT_EQ(at, nullptr);
}

TEST(DataStreamBuffer, WrappingStreamReadsTheCallersBytesInPlace) {
  BYTE bytes[] = {1, 2, 3};
  DataStream s(bytes, 3);
  EXPECT_EQ(s.m_bOwner, 0);
  EXPECT_EQ(s.m_bReadOnly, 1);
  EXPECT_EQ(s.m_nLen, 3);
  EXPECT_EQ(s.m_nExt, 3);
  EXPECT_EQ(s.GetData(), bytes);
  BYTE first = 0;
  s.ReadBytes(&first, 1);
  BYTE* at = nullptr;
  s.GetReadPointer(&at);
  EXPECT_EQ(at, bytes + 1);
  EXPECT_EQ(s.m_iPos, 1);  // GetReadPointer does not move
}

TEST(DataStreamBuffer, GrowthIsExactlyEachWrite) {
  DataStream s;
  const BYTE abc[] = {'a', 'b', 'c'};
  const BYTE defgh[] = {'d', 'e', 'f', 'g', 'h'};
  s.WriteBytes(abc, 3);
  EXPECT_EQ(s.m_nLen, 3);
  EXPECT_EQ(s.m_nExt, 3);
  s.WriteBytes(defgh, 5);
  EXPECT_EQ(s.m_nLen, 8);
  EXPECT_EQ(s.m_nExt, 8);
  EXPECT_EQ(Bytes(s), Spaced("6162636465666768"));
  EXPECT_EQ(s.m_iPos, 0);
}

TEST(DataStreamBuffer, ZeroByteWriteLooksAtNothing) {
  DataStream s;
  s.WriteBytes(nullptr, 0);
  EXPECT_EQ(s.m_pData, nullptr);
  EXPECT_EQ(s.m_nExt, 0);
  const BYTE one = 7;
  s.WriteBytes(&one, 1);
  BYTE* before = s.m_pData;
  s.WriteBytes(nullptr, 0);
  EXPECT_EQ(s.m_pData, before);
  EXPECT_EQ(Bytes(s), "07");
  // A wrapping stream accepts it too: nothing is written.
  Wrapped w("01");
  w->WriteBytes(nullptr, 0);
  EXPECT_EQ(w->m_nLen, 1);
}

// The buffer moves when it grows; a source inside it must still be the bytes
// that were there (ASan sees a read of the freed block otherwise).
TEST(DataStreamBuffer, SourceInsideOwnBufferSurvivesGrowth) {
  DataStream s;
  s.WriteBytes("abcd", 4);
  s.WriteBytes(s.m_pData + 1, 3);
  EXPECT_EQ(Bytes(s), Spaced("61626364 626364"));
  s.WriteStream(s);
  EXPECT_EQ(Bytes(s), Spaced("61626364 626364 61626364 626364"));
  EXPECT_EQ(s.m_nExt, 14);
}

struct ReadBytesCase {
  const char* name;
  const char* data;
  INT skip;  // bytes read first
  INT count;
  const char* expected;
  INT position;
};

class DataStreamReadBytes : public ::testing::TestWithParam<ReadBytesCase> {};

TEST_P(DataStreamReadBytes, YieldsBytesOrZerosAndStopsAtTheEnd) {
  const ReadBytesCase& c = GetParam();
  Wrapped w(c.data, "eeeeeeeeeeeeeeee");
  BYTE scratch[16];
  if (c.skip > 0) w->ReadBytes(scratch, c.skip);
  BYTE out[16];
  std::memset(out, 0xCC, sizeof out);
  w->ReadBytes(out, c.count);
  EXPECT_EQ(ToHex(out, static_cast<std::size_t>(c.count)), Spaced(c.expected));
  EXPECT_EQ(out[c.count], 0xCC) << "wrote past the count";
  EXPECT_EQ(w->m_iPos, c.position);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataStreamReadBytes,
    ::testing::Values(ReadBytesCase{"ExactFit", "0102030405", 1, 4, "02030405", 5},
                      ReadBytesCase{"FourFromTwoLeftGivesZeros", "01020304", 2, 4, "00000000", 4},
                      ReadBytesCase{"EightFromThreeGivesZeros", "010203", 0, 8, "0000000000000000", 3},
                      // One byte short, with readable bytes just past the data: only the bound refuses.
                      ReadBytesCase{"FourFromThreeGivesZeros", "010203", 0, 4, "00000000", 3},
                      ReadBytesCase{"FourFromThreeLeftGivesZeros", "0102030405", 2, 4, "00000000", 5},
                      ReadBytesCase{"AtTheEndStaysZero", "0102", 2, 2, "0000", 2},
                      ReadBytesCase{"EmptyStream", "", 0, 3, "000000", 0},
                      ReadBytesCase{"ZeroCountChangesNothing", "0102", 1, 0, "", 1}),
    stream_test::CaseName());

TEST(DataStreamBuffer, DestroyingAWrappingStreamLeavesTheBufferAlone) {
  BYTE bytes[] = {9, 8, 7};
  { DataStream s(bytes, 3); }
  EXPECT_EQ(bytes[0], 9);
  EXPECT_EQ(bytes[2], 7);
}

// Every broken rule ends the process with -1.
struct FailCase {
  const char* name;
  std::function<void()> run;
};

class DataStreamFailStop : public ::testing::TestWithParam<FailCase> {};

TEST_P(DataStreamFailStop, EndsTheProcess) {
  EXPECT_FAIL_STOP(GetParam().run());
}

BYTE g_bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// A stream whose fields were set by hand, over a real heap block.
stream_test::OwnedStream* Tampered(INT pos, INT len, INT ext, bool withBuffer = true) {
  auto* s = new stream_test::OwnedStream;
  s->m_pData = withBuffer ? static_cast<BYTE*>(std::malloc(16)) : nullptr;
  s->m_iPos = pos;
  s->m_nLen = len;
  s->m_nExt = ext;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataStreamFailStop,
    ::testing::Values(
        FailCase{"WriteToWrappingStream", [] { DataStream s(g_bytes, 8); s.WriteBytes("x", 1); }},
        FailCase{"WriteToEmptyWrappingStream", [] { DataStream s(nullptr, 0); s.WriteBytes("x", 1); }},
        FailCase{"WrapNonNullWithLengthZero", [] { DataStream s(g_bytes, 0); }},
        FailCase{"WrapNullWithLength", [] { DataStream s(nullptr, 4); }},
        FailCase{"WrapNegativeLength", [] { DataStream s(g_bytes, -1); }},
        FailCase{"WriteNegativeCount", [] { DataStream s; s.WriteBytes("x", -1); }},
        FailCase{"WriteNullSource", [] { DataStream s; s.WriteBytes(nullptr, 1); }},
        FailCase{"ReadNullDestinationEvenForZero", [] { DataStream s; s.ReadBytes(nullptr, 0); }},
        FailCase{"ReadNegativeCount", [] { BYTE b; DataStream s; s.ReadBytes(&b, -1); }},
        FailCase{"GrowWrappingStream", [] { DataStream s(g_bytes, 8); s.Grow(1); }},
        FailCase{"GrowNegative", [] { DataStream s; s.Grow(-1); }},
        FailCase{"GrowPastIntMax", [] { Tampered(0, INT_MAX - 1, INT_MAX - 1)->Grow(2); }},
        FailCase{"WritePastIntMax", [] { Tampered(0, INT_MAX - 1, INT_MAX - 1)->WriteBytes("ab", 2); }},
        FailCase{"PositionBeyondLength", [] { Tampered(3, 2, 16)->GetLength(); }},
        FailCase{"NegativePosition", [] { Tampered(-4, 2, 16)->GetLength(); }},
        FailCase{"LengthBeyondExtent", [] { Tampered(0, 17, 16)->GetLength(); }},
        FailCase{"NullBufferWithExtent", [] { Tampered(0, 0, 4, false)->GetLength(); }},
        FailCase{"BrokenStreamAtDestruction", [] { Tampered(3, 2, 16)->~OwnedStream(); }}),
    stream_test::CaseName());

}  // namespace
