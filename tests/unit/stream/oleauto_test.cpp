// The OLE automation calls that the variant record rests on, checked against
// their documented behaviour. On the host this is our own layer; under Wine
// the same checks hold the real oleaut32, so the two cannot drift apart.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32.h"

namespace {

TEST(OleAutomation, BstrKeepsItsByteLengthBeforeTheText) {
  BSTR text = SysAllocString(TOLV_W("abc"));
  ASSERT_NE(text, nullptr);
  UINT prefix = 0;
  std::memcpy(&prefix, reinterpret_cast<const BYTE*>(text) - 4, 4);
  EXPECT_EQ(prefix, 6u);
  EXPECT_EQ(SysStringByteLen(text), 6u);
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(text[3], 0);
  SysFreeString(text);
}

TEST(OleAutomation, BstrLengthCountsEmbeddedZerosAndNullIsEmpty) {
  const WCHAR source[] = {'a', 0, 'b'};
  BSTR text = SysAllocStringLen(source, 3);
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(text[2], 'b');
  EXPECT_EQ(text[3], 0);
  SysFreeString(text);
  BSTR blank = SysAllocStringLen(nullptr, 0);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank[0], 0);
  SysFreeString(blank);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

#if !defined(_WIN32)
TEST(OleAutomation, HostCountsLiveStrings) {
  const std::int64_t before = HostLiveBstrCount();
  BSTR a = SysAllocString(TOLV_W("a"));
  BSTR b = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(HostLiveBstrCount(), before + 2);
  SysFreeString(a);
  SysFreeString(nullptr);
  EXPECT_EQ(HostLiveBstrCount(), before + 1);
  SysFreeString(b);
  EXPECT_EQ(HostLiveBstrCount(), before);
}
#endif

TEST(OleAutomation, VariantClearReleasesOwnedValuesOnly) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(TOLV_W("x"));
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);

  BSTR kept = SysAllocString(TOLV_W("kept"));
  v.vt = VT_BYREF | VT_BSTR;
  v.pbstrVal = &kept;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(SysStringLen(kept), 4u);  // still ours
  SysFreeString(kept);

  SAFEARRAYBOUND bound{2, 0};
  v.vt = VT_ARRAY | VT_I4;
  v.parray = SafeArrayCreate(VT_I4, 1, &bound);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

// The element size SafeArrayCreate gives each type that an array record may
// carry; the record's length depends on it.
TEST(OleAutomation, SafeArrayElementSizes) {
  struct Case {
    VARTYPE vt;
    UINT size;
  };
  const Case cases[] = {
      {VT_I1, 1}, {VT_UI1, 1}, {VT_I2, 2}, {VT_UI2, 2}, {VT_BOOL, 2}, {VT_I4, 4}, {VT_UI4, 4},
      {VT_R4, 4}, {VT_INT, 4}, {VT_UINT, 4}, {VT_R8, 8}, {VT_I8, 8}, {VT_UI8, 8},
      {VT_BSTR, sizeof(BSTR)}, {VT_VARIANT, sizeof(VARIANT)},
  };
  for (const Case& c : cases) {
    SAFEARRAYBOUND bound{3, 0};
    SAFEARRAY* array = SafeArrayCreate(c.vt, 1, &bound);
    ASSERT_NE(array, nullptr) << "type " << c.vt;
    EXPECT_EQ(SafeArrayGetElemsize(array), c.size) << "type " << c.vt;
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  }
}

TEST(OleAutomation, SafeArrayRefusesTypesWithoutElements) {
  SAFEARRAYBOUND bound{1, 0};
  EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_NULL, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_HRESULT, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(static_cast<VARTYPE>(VT_BYREF | VT_I4), 1, &bound), nullptr);
}

TEST(OleAutomation, SafeArrayBoundsPerDimension) {
  // Given leftmost dimension first.
  SAFEARRAYBOUND bounds[] = {{2, 1}, {5, -3}};
  SAFEARRAY* array = SafeArrayCreate(VT_I2, 2, bounds);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(SafeArrayGetDim(array), 2u);
  LONG value = 99;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &value), S_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(SafeArrayGetLBound(array, 2, &value), S_OK);
  EXPECT_EQ(value, -3);
  EXPECT_EQ(SafeArrayGetUBound(array, 2, &value), S_OK);
  EXPECT_EQ(value, 1);
  value = 99;
  EXPECT_EQ(SafeArrayGetLBound(array, 0, &value), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(array, 3, &value), DISP_E_BADINDEX);
  EXPECT_EQ(value, 99);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);

  SAFEARRAYBOUND none{0, 0};
  SAFEARRAY* empty = SafeArrayCreate(VT_I4, 1, &none);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SafeArrayGetUBound(empty, 1, &value), S_OK);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
}

TEST(OleAutomation, LockedArrayCannotBeDestroyed) {
  SAFEARRAYBOUND bound{4, 0};
  SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
  ASSERT_NE(array, nullptr);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(static_cast<BYTE*>(data)[3], 0);  // created zeroed
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
}

}  // namespace
