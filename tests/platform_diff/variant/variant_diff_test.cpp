// The shared record vectors against the real oleaut32: records of variants it
// built, and its own view (VarCmp, VariantCopy, SafeArrayGetVartype,
// SafeArrayGetElement) of the variants that DecodeVariant builds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stream/variant_record.h"
#include "tests/unit/stream/variant_vectors.h"

namespace {

using variant_vectors::Built;
using variant_vectors::Encoded;
using variant_vectors::FromHex;
using variant_vectors::Innermost;
using variant_vectors::Spaced;
using variant_vectors::Vector;

// The record without its depth field: what a copy of the innermost variant gives.
std::string WithoutDepth(const std::string& spaced) {
  return "00 00 00 00" + spaced.substr(11);
}

class RealOleVectors : public ::testing::TestWithParam<Vector> {};
class RealOleDecodedVectors : public ::testing::TestWithParam<Vector> {};

std::string CaseName(const ::testing::TestParamInfo<Vector>& param) { return param.param.m_sName; }

TEST_P(RealOleVectors, RecordOfARealVariantIsTheVector) {
  Built b;
  GetParam().m_pBuild(b);
  EXPECT_EQ(Encoded(b.m_outer), Spaced(GetParam().m_sHex));
  variant_vectors::Release(b);
}

TEST_P(RealOleDecodedVectors, RealOleautSeesTheDecodedValue) {
  Built b;
  GetParam().m_pBuild(b);
  const std::vector<BYTE> record = FromHex(GetParam().m_sHex);
  VARIANT decoded;
  DecodeVariant(record.data(), static_cast<INT>(record.size()), &decoded);
  VARIANT* want = Innermost(&b.m_outer);
  VARIANT* got = Innermost(&decoded);
  ASSERT_EQ(got->vt, want->vt);

  if ((got->vt & VT_ARRAY) != 0) {
    VARTYPE element = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(got->parray, &element), S_OK);
    EXPECT_EQ(element, got->vt & ~VT_ARRAY);
    EXPECT_EQ(SafeArrayGetElemsize(got->parray), SafeArrayGetElemsize(want->parray));
    LONG upper = 0;
    LONG wantUpper = 0;
    ASSERT_EQ(SafeArrayGetUBound(got->parray, 1, &upper), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(want->parray, 1, &wantUpper), S_OK);
    EXPECT_EQ(upper, wantUpper);
    for (LONG i = 0; i <= upper; ++i) {
      LONGLONG a = 0;
      LONGLONG w = 0;
      EXPECT_EQ(SafeArrayGetElement(got->parray, &i, &a), S_OK);
      EXPECT_EQ(SafeArrayGetElement(want->parray, &i, &w), S_OK);
      EXPECT_EQ(a, w) << "element " << i;
    }
  } else if (got->vt == VT_UI8) {
    EXPECT_EQ(got->ullVal, want->ullVal);  // VarCmp under Wine refuses VT_UI8
  } else if ((got->vt & VT_BYREF) == 0 && got->vt != VT_EMPTY) {
    // A null BSTR and the empty string it decodes to compare equal.
    EXPECT_EQ(VarCmp(got, want, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
  }

  // Only genuine oleaut32 values survive a deep copy and a clear.
  if ((got->vt & VT_BYREF) == 0) {
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, got), S_OK);
    EXPECT_EQ(Encoded(copy), WithoutDepth(Spaced(GetParam().m_sHex)));
    EXPECT_EQ(VariantClear(&copy), S_OK);
  }
  variant_vectors::ReleaseDecoded(&decoded);
  variant_vectors::Release(b);
}

INSTANTIATE_TEST_SUITE_P(Shared, RealOleVectors, ::testing::ValuesIn(variant_vectors::kVectors), CaseName);
INSTANTIATE_TEST_SUITE_P(Shared, RealOleDecodedVectors, ::testing::ValuesIn(variant_vectors::DecodableVectors()),
                         CaseName);

}  // namespace
