// Variant records: the shared vectors both ways, through a stream too, the
// decoded shapes that matter, and every refusal, hostile lengths among them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "stream/variant_record.h"
#include "tests/support/fail_stop_test.h"
#include "tests/unit/stream/stream_test_util.h"

namespace {

using stream_test::Spaced;
using variant_vectors::Built;
using variant_vectors::Encoded;
using variant_vectors::FromHex;
using variant_vectors::Innermost;
using variant_vectors::ReleaseDecoded;
using variant_vectors::Vector;

class VariantVectors : public ::testing::TestWithParam<Vector> {};
class DecodableVariantVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(VariantVectors, EncodeGivesTheRecord) {
  Built b;
  GetParam().m_pBuild(b);
  EXPECT_EQ(Encoded(b.m_outer), Spaced(GetParam().m_sHex));
  variant_vectors::Release(b);
}

TEST_P(DecodableVariantVectors, DecodeRebuildsAVariantWithTheSameRecord) {
#if !defined(_WIN32)
  const std::int64_t liveBefore = HostLiveBstrCount();
#endif
  const std::vector<BYTE> record = FromHex(GetParam().m_sHex);
  VARIANT v;
  std::memset(&v, 0xA5, sizeof v);
  EXPECT_EQ(DecodeVariant(record.data(), static_cast<INT>(record.size()), &v), static_cast<INT>(record.size()));
  EXPECT_EQ(Encoded(v), Spaced(GetParam().m_sHex));
  ReleaseDecoded(&v);
#if !defined(_WIN32)
  EXPECT_EQ(HostLiveBstrCount(), liveBefore) << "a decoded string was not released by VariantClear";
#endif
}

TEST_P(DecodableVariantVectors, StreamWritesAndReadsOneRecord) {
  Built b;
  GetParam().m_pBuild(b);
  DataStream out;
  out.Write8(static_cast<std::uint8_t>(0xEE)).WriteVariant(b.m_outer).Write8(static_cast<std::uint8_t>(0xDD));
  variant_vectors::Release(b);

  const std::string record = Spaced(GetParam().m_sHex);
  EXPECT_EQ(stream_test::Bytes(out), "ee " + record + " dd");
  DataStream in(out.GetData(), out.GetLength());
  std::uint8_t first = 0;
  std::uint8_t last = 0;
  VARIANT v;
  in.Read8(first).ReadVariant(v).Read8(last);
  EXPECT_EQ(last, 0xDD);
  EXPECT_EQ(in.m_iPos, in.m_nLen);
  ReleaseDecoded(&v);
}

INSTANTIATE_TEST_SUITE_P(Shared, VariantVectors, ::testing::ValuesIn(variant_vectors::kVectors),
                         stream_test::CaseName());
INSTANTIATE_TEST_SUITE_P(Shared, DecodableVariantVectors, ::testing::ValuesIn(variant_vectors::DecodableVectors()),
                         stream_test::CaseName());

// ---- decoded shapes -------------------------------------------------------

VARIANT Decoded(const char* hex) {
  const std::vector<BYTE> record = FromHex(hex);
  VARIANT v;
  DecodeVariant(record.data(), static_cast<INT>(record.size()), &v);
  return v;
}

TEST(VariantRecord, ChainDecodesToNewVariantsPerLevel) {
  VARIANT v = Decoded("01000000 02000000 0200 2a00 0000");
  ASSERT_EQ(v.vt, VT_BYREF | VT_VARIANT);
  ASSERT_NE(v.pvarVal, nullptr);
  EXPECT_EQ(v.pvarVal->vt, VT_I2);
  EXPECT_EQ(v.pvarVal->iVal, 42);
  ReleaseDecoded(&v);
}

TEST(VariantRecord, DepthKeepsItsLow16BitsOnly) {
  VARIANT v = Decoded("01000100 02000000 0200 2a00 0000");
  ASSERT_EQ(v.vt, VT_BYREF | VT_VARIANT);
  EXPECT_EQ(v.pvarVal->vt, VT_I2);
  ReleaseDecoded(&v);
}

// The deepest chain four bytes can claim: 65,535 links, each its own
// allocation, and the same record again when encoded.
TEST(VariantRecord, ChainOfTheGreatestDepthRoundTrips) {
  const char* hex = "ffff0000 02000000 0200 2a00 0000";
  VARIANT v = Decoded(hex);
  std::uint32_t links = 0;
  const VARIANT* current = &v;
  while (current->vt == (VT_BYREF | VT_VARIANT)) {
    ASSERT_NE(current->pvarVal, nullptr);
    current = current->pvarVal;
    ++links;
  }
  EXPECT_EQ(links, kMaxVariantDepth);
  EXPECT_EQ(current->vt, VT_I2);
  EXPECT_EQ(current->iVal, 42);
  EXPECT_EQ(Encoded(v), Spaced(hex));
  ReleaseDecoded(&v);
}

TEST(VariantRecord, NullStringDecodesToEmptyNonNullString) {
  VARIANT v = Decoded("00000000 00000000 0800 0000");
  ASSERT_EQ(v.vt, VT_BSTR);
  ASSERT_NE(v.bstrVal, nullptr);
  EXPECT_EQ(SysStringLen(v.bstrVal), 0u);
  EXPECT_EQ(v.bstrVal[0], 0);
  VariantClear(&v);
}

TEST(VariantRecord, OddStringLengthDropsTheLastByte) {
  VARIANT v = Decoded("00000000 05000000 0800 6100 6200 63 0000");
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(v.bstrVal), 2u);
  EXPECT_EQ(v.bstrVal[1], 'b');
  EXPECT_EQ(v.bstrVal[2], 0);
  VariantClear(&v);
}

TEST(VariantRecord, ByRefScalarDecodesWithNullReference) {
  VARIANT v = Decoded("00000000 00000000 0340 0000");
  EXPECT_EQ(v.vt, VT_BYREF | VT_I4);
  EXPECT_EQ(v.byref, nullptr);
}

TEST(VariantRecord, EmptyArrayDecodesToNoElements) {
  VARIANT v = Decoded("00000000 0c000000 0320 01000000 00000000 0300 00000000");
  ASSERT_EQ(v.vt, VT_ARRAY | VT_I4);
  EXPECT_EQ(SafeArrayGetDim(v.parray), 1u);
  LONG lower = 7;
  LONG upper = 7;
  EXPECT_EQ(SafeArrayGetLBound(v.parray, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(v.parray, 1, &upper), S_OK);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, -1);
  EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(VariantRecord, ScalarSizesFollowTheWireNotTheValue) {
  struct Case {
    VARTYPE type;
    UINT size;
  };
  const Case cases[] = {
      {VT_BOOL, 4}, {VT_I1, 1}, {VT_UI2, 2}, {VT_INT, 4}, {VT_R8, 8},
      {VT_I8, 0},  // array elements only
      {VT_HRESULT, 0}, {VT_DATE, 0}, {VT_BSTR, 0},
      {static_cast<VARTYPE>(VT_BYREF | VT_I4), 0}, {static_cast<VARTYPE>(VT_ARRAY | VT_I4), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VariantTypeSize(c.type), c.size) << "type " << c.type;
  EXPECT_TRUE(IsArrayElementType(VT_I8));
  EXPECT_TRUE(IsArrayElementType(VT_HRESULT));
  EXPECT_FALSE(IsArrayElementType(VT_BSTR));
  EXPECT_FALSE(IsArrayElementType(static_cast<VARTYPE>(VT_BYREF | VT_I4)));
}

// ---- refusals -------------------------------------------------------------

struct EncodeRefusal {
  const char* name;
  std::function<void(VARIANT&, std::vector<VARIANT>&)> build;
};

class VariantEncodeRefusals : public ::testing::TestWithParam<EncodeRefusal> {};

TEST_P(VariantEncodeRefusals, EndTheProcess) {
  auto encode = [] {
    VARIANT v;
    VariantInit(&v);
    std::vector<VARIANT> links(2);
    GetParam().build(v, links);
    INT size = 0;
    EncodeVariant(&v, &size);
  };
  EXPECT_FAIL_STOP(encode());
}

SAFEARRAY* Array(VARTYPE vt, std::vector<SAFEARRAYBOUND> bounds) {
  return SafeArrayCreate(vt, static_cast<UINT>(bounds.size()), bounds.data());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VariantEncodeRefusals,
    ::testing::Values(
        EncodeRefusal{"I8Scalar", [](VARIANT& v, auto&) { v.vt = VT_I8; }},
        EncodeRefusal{"Date", [](VARIANT& v, auto&) { v.vt = VT_DATE; }},
        EncodeRefusal{"Null", [](VARIANT& v, auto&) { v.vt = VT_NULL; }},
        EncodeRefusal{"TwoDimensionalArray",
                      [](VARIANT& v, auto&) {
                        v.vt = VT_ARRAY | VT_I4;
                        v.parray = Array(VT_I4, {{2, 0}, {2, 0}});
                      }},
        EncodeRefusal{"LowerBoundOne",
                      [](VARIANT& v, auto&) {
                        v.vt = VT_ARRAY | VT_I4;
                        v.parray = Array(VT_I4, {{2, 1}});
                      }},
        EncodeRefusal{"ArrayWithoutArray", [](VARIANT& v, auto&) { v.vt = VT_ARRAY | VT_I4; v.parray = nullptr; }},
        EncodeRefusal{"ArrayOfStrings",
                      [](VARIANT& v, auto&) {
                        v.vt = VT_ARRAY | VT_BSTR;
                        v.parray = Array(VT_BSTR, {{1, 0}});
                      }},
        EncodeRefusal{"ByRefArray",
                      [](VARIANT& v, auto&) {
                        static SAFEARRAY* array = Array(VT_I4, {{1, 0}});
                        v.vt = VT_BYREF | VT_ARRAY | VT_I4;
                        v.pparray = &array;
                      }},
        EncodeRefusal{"ChainWithNullLink", [](VARIANT& v, auto&) { v.vt = VT_BYREF | VT_VARIANT; v.pvarVal = nullptr; }},
        EncodeRefusal{"ChainThatLoops",
                      [](VARIANT& v, std::vector<VARIANT>& links) {
                        links[0].vt = VT_BYREF | VT_VARIANT;
                        links[0].pvarVal = &links[1];
                        links[1].vt = VT_BYREF | VT_VARIANT;
                        links[1].pvarVal = &links[0];
                        v.vt = VT_BYREF | VT_VARIANT;
                        v.pvarVal = &links[0];
                      }},
        EncodeRefusal{"ByRefStringWithNullReference",
                      [](VARIANT& v, auto&) { v.vt = VT_BYREF | VT_BSTR; v.pbstrVal = nullptr; }}),
    stream_test::CaseName());

struct DecodeRefusal {
  const char* name;
  const char* record;
  INT available;  // -1: the record's own size
};

class VariantDecodeRefusals : public ::testing::TestWithParam<DecodeRefusal> {};

// The record is followed by plenty of readable bytes outside the allowance,
// so only a bounds check against `available` can refuse it.
TEST_P(VariantDecodeRefusals, EndTheProcessBeforeBuildingAnything) {
  std::vector<BYTE> bytes = FromHex(GetParam().record);
  const INT available = GetParam().available < 0 ? static_cast<INT>(bytes.size()) : GetParam().available;
  bytes.resize(bytes.size() + 64, 0);
  auto decode = [&] {
    VARIANT v;
    DecodeVariant(bytes.data(), available, &v);
  };
  EXPECT_FAIL_STOP(decode());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VariantDecodeRefusals,
    ::testing::Values(
        DecodeRefusal{"HeaderCutShort", "00000000 00000000 0300 0500", 10},
        DecodeRefusal{"HeaderOneByteShort", "00000000 00000000 0000 0000", 11},
        DecodeRefusal{"ValueOneByteShort", "00000000 04000000 0800 61006200 0000", 15},
        DecodeRefusal{"NothingAvailable", "00000000 00000000 0000 0000", 0},
        DecodeRefusal{"LengthClaimsMoreThanAvailable", "00000000 08000000 0800 6100 0000", -1},
        // 0xFFFFFFF8 + 12 is 4 in 32 bits.
        DecodeRefusal{"LengthWrapsAround", "00000000 f8ffffff 0800 0000 0000", -1},
        // 12 + 2 * 0x80000001 is 14 in 32 bits: the length "matches".
        DecodeRefusal{"ArraySizeWrapsAround", "00000000 0e000000 0220 01000000 01000080 0200 0100 00000000", -1},
        DecodeRefusal{"EmptyWithLength", "00000000 04000000 0000 00000000 0000", -1},
        DecodeRefusal{"ScalarOfWrongSize", "00000000 02000000 0300 0500 0000", -1},
        DecodeRefusal{"ByRefScalarWithValue", "00000000 04000000 0340 05000000 0000", -1},
        DecodeRefusal{"ByRefString", "00000000 02000000 0840 6100 0000", -1},
        DecodeRefusal{"Date", "00000000 08000000 0700 0000000000000000 0000", -1},
        DecodeRefusal{"I8Scalar", "00000000 08000000 1400 0000000000000000 0000", -1},
        DecodeRefusal{"ByRefVariantAsType", "00000000 00000000 0c40 0000", -1},
        DecodeRefusal{"ArrayOfTwoDimensions", "00000000 0e000000 0220 02000000 01000000 0200 0100 00000000", -1},
        DecodeRefusal{"ArrayElementTypesDisagree", "00000000 0e000000 0220 01000000 01000000 1200 0100 00000000", -1},
        DecodeRefusal{"ArrayLengthDoesNotMatch", "00000000 10000000 0220 01000000 01000000 0200 01000000 00000000",
                      -1},
        // An accepted element type that SafeArrayCreate cannot make.
        DecodeRefusal{"ArrayOfHresults", "00000000 10000000 1920 01000000 01000000 1900 00000000 00000000", -1},
        DecodeRefusal{"ArrayShorterThanItsHeader", "00000000 04000000 0220 01000000 0000", -1}),
    stream_test::CaseName());

// ReadVariant may see only the stream's data, whatever lies after it in memory.
TEST(VariantRecord, StreamRefusesARecordRunningPastItsData) {
  auto pastItsData = [] {
    BYTE bytes[] = {0, 0, 0, 0, 4, 0, 0, 0, 3, 0, 5, 0, 0, 0, 0, 0};
    DataStream s(bytes, 12);  // the record needs 16
    VARIANT v;
    s.ReadVariant(v);
  };
  auto fromEmptyStream = [] {
    DataStream s;
    VARIANT v;
    s.ReadVariant(v);
  };
  EXPECT_FAIL_STOP(pastItsData());
  EXPECT_FAIL_STOP(fromEmptyStream());
}

}  // namespace
