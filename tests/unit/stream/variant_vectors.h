// Expected variant records, shared by the unit tests (both targets) and the
// Windows differential test against the real oleaut32. Each vector builds its
// variant with nothing but the OLE automation calls, so the same table holds
// whichever implementation sits behind platform/win32.h.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "stream/variant_record.h"

namespace variant_vectors {

// Storage for a variant and whatever it refers to.
struct Built {
  VARIANT m_outer;
  VARIANT m_middle;
  VARIANT m_inner;
  BSTR m_sText;
  LONG m_nI4;
};

struct Vector {
  const char* m_sName;
  void (*m_pBuild)(Built&);
  const char* m_sHex;  // the whole record
  bool m_bDecodable;   // false for forms that are written only
};

inline std::vector<BYTE> FromHex(const char* hex) {
  std::vector<BYTE> bytes;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (const char* p = hex; *p != 0;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    bytes.push_back(static_cast<BYTE>(nibble(p[0]) << 4 | nibble(p[1])));
    p += 2;
  }
  return bytes;
}

inline std::string ToHex(const BYTE* bytes, std::size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// The record that EncodeVariant writes for `v`, as spaced hex.
inline std::string Encoded(const VARIANT& v) {
  INT size = 0;
  BYTE* record = EncodeVariant(&v, &size);
  std::string hex = ToHex(record, static_cast<std::size_t>(size));
  std::free(record);
  return hex;
}

inline std::string Spaced(const char* hex) {
  const std::vector<BYTE> bytes = FromHex(hex);
  return ToHex(bytes.data(), bytes.size());
}

inline void Init(Built& b) {
  std::memset(&b, 0, sizeof b);
  VariantInit(&b.m_outer);
  VariantInit(&b.m_middle);
  VariantInit(&b.m_inner);
}

template <typename T>
SAFEARRAY* MakeArray(VARTYPE vt, const T* items, ULONG count) {
  SAFEARRAYBOUND bound{count, 0};
  SAFEARRAY* array = SafeArrayCreate(vt, 1, &bound);
  if (array == nullptr) return nullptr;
  void* data = nullptr;
  SafeArrayAccessData(array, &data);
  if (count != 0) std::memcpy(data, items, sizeof(T) * count);
  SafeArrayUnaccessData(array);
  return array;
}

// Releases what a builder made.
inline void Release(Built& b) {
  VARIANT* owners[] = {&b.m_outer, &b.m_middle, &b.m_inner};
  for (VARIANT* v : owners) {
    if (v->vt != (VT_BYREF | VT_VARIANT) && (v->vt & VT_BYREF) == 0) VariantClear(v);
  }
  SysFreeString(b.m_sText);
}

inline const Vector kVectors[] = {
    {"Empty", [](Built& b) { Init(b); }, "00000000 00000000 0000 0000", true},
    {"I4Five",
     [](Built& b) {
       Init(b);
       b.m_outer.vt = VT_I4;
       b.m_outer.lVal = 5;
     },
     "00000000 04000000 0300 05000000 0000", true},
    {"BoolTrueCarriesFourBytes",
     [](Built& b) {
       Init(b);
       b.m_outer.vt = VT_BOOL;
       b.m_outer.llVal = 0;
       b.m_outer.boolVal = VARIANT_TRUE;
     },
     "00000000 04000000 0b00 ffff0000 0000", true},
    {"R4MinusTwo",
     [](Built& b) {
       Init(b);
       b.m_outer.vt = VT_R4;
       b.m_outer.fltVal = -2.0f;
     },
     "00000000 04000000 0400 000000c0 0000", true},
    {"R8OneAndAHalf",
     [](Built& b) {
       Init(b);
       b.m_outer.vt = VT_R8;
       b.m_outer.dblVal = 1.5;
     },
     "00000000 08000000 0500 00000000 0000f83f 0000", true},
    {"UI1",
     [](Built& b) {
       Init(b);
       b.m_outer.vt = VT_UI1;
       b.m_outer.bVal = 0xAB;
     },
     "00000000 01000000 1100 ab 0000", true},
    {"UI8",
     [](Built& b) {
       Init(b);
       b.m_outer.vt = VT_UI8;
       b.m_outer.ullVal = 0x0102030405060708ull;
     },
     "00000000 08000000 1500 08070605 04030201 0000", true},
    {"ByRefI4CarriesNoValue",
     [](Built& b) {
       Init(b);
       b.m_nI4 = 77;
       b.m_outer.vt = VT_BYREF | VT_I4;
       b.m_outer.plVal = &b.m_nI4;
     },
     "00000000 00000000 0340 0000", true},
    {"ChainToI2",
     [](Built& b) {
       Init(b);
       b.m_inner.vt = VT_I2;
       b.m_inner.iVal = 42;
       b.m_outer.vt = VT_BYREF | VT_VARIANT;
       b.m_outer.pvarVal = &b.m_inner;
     },
     "01000000 02000000 0200 2a00 0000", true},
    {"TwoLevelChainToBstr",
     [](Built& b) {
       Init(b);
       b.m_inner.vt = VT_BSTR;
       b.m_inner.bstrVal = SysAllocString(TOLV_W("x"));
       b.m_middle.vt = VT_BYREF | VT_VARIANT;
       b.m_middle.pvarVal = &b.m_inner;
       b.m_outer.vt = VT_BYREF | VT_VARIANT;
       b.m_outer.pvarVal = &b.m_middle;
     },
     "02000000 02000000 0800 7800 0000", true},
    {"BstrAbc",
     [](Built& b) {
       Init(b);
       b.m_outer.vt = VT_BSTR;
       b.m_outer.bstrVal = SysAllocString(TOLV_W("abc"));
     },
     "00000000 06000000 0800 610062006300 0000", true},
    {"NullBstr",
     [](Built& b) {
       Init(b);
       b.m_outer.vt = VT_BSTR;
       b.m_outer.bstrVal = nullptr;
     },
     "00000000 00000000 0800 0000", true},
    {"ByRefBstrWrittenOnly",
     [](Built& b) {
       Init(b);
       b.m_sText = SysAllocString(TOLV_W("hi"));
       b.m_outer.vt = VT_BYREF | VT_BSTR;
       b.m_outer.pbstrVal = &b.m_sText;
     },
     "00000000 04000000 0840 68006900 0000", false},
    {"ArrayI2ThreeItems",
     [](Built& b) {
       Init(b);
       const SHORT items[] = {1, 2, 3};
       b.m_outer.vt = VT_ARRAY | VT_I2;
       b.m_outer.parray = MakeArray(VT_I2, items, 3);
     },
     "00000000 12000000 0220 01000000 03000000 0200 0100 0200 0300 00000000", true},
    {"ArrayI4Empty",
     [](Built& b) {
       Init(b);
       b.m_outer.vt = VT_ARRAY | VT_I4;
       b.m_outer.parray = MakeArray<LONG>(VT_I4, nullptr, 0);
     },
     "00000000 0c000000 0320 01000000 00000000 0300 00000000", true},
    {"ArrayBoolUsesElementSizeTwo",
     [](Built& b) {
       Init(b);
       const VARIANT_BOOL items[] = {VARIANT_TRUE, VARIANT_FALSE};
       b.m_outer.vt = VT_ARRAY | VT_BOOL;
       b.m_outer.parray = MakeArray(VT_BOOL, items, 2);
     },
     "00000000 10000000 0b20 01000000 02000000 0b00 ffff 0000 00000000", true},
    {"ArrayI8",
     [](Built& b) {
       Init(b);
       const LONGLONG items[] = {-2};
       b.m_outer.vt = VT_ARRAY | VT_I8;
       b.m_outer.parray = MakeArray(VT_I8, items, 1);
     },
     "00000000 14000000 1420 01000000 01000000 1400 feffffff ffffffff 00000000", true},
    {"ArrayUI1",
     [](Built& b) {
       Init(b);
       const BYTE items[] = {0x10, 0x20, 0x30};
       b.m_outer.vt = VT_ARRAY | VT_UI1;
       b.m_outer.parray = MakeArray(VT_UI1, items, 3);
     },
     "00000000 0f000000 1120 01000000 03000000 1100 102030 00000000", true},
};

// The vectors that a reader accepts (written-only forms left out).
inline std::vector<Vector> DecodableVectors() {
  std::vector<Vector> out;
  for (const Vector& v : kVectors) {
    if (v.m_bDecodable) out.push_back(v);
  }
  return out;
}

// Walks a decoded by-reference chain to the variant that holds the value.
inline VARIANT* Innermost(VARIANT* v) {
  while (v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  return v;
}

// Releases a decoded variant: the value, then each malloc'd chain link.
inline void ReleaseDecoded(VARIANT* outer) {
  std::vector<VARIANT*> links;
  VARIANT* v = outer;
  while (v->vt == (VT_BYREF | VT_VARIANT)) {
    v = v->pvarVal;
    links.push_back(v);
  }
  if ((v->vt & VT_BYREF) == 0) VariantClear(v);
  for (VARIANT* link : links) std::free(link);
  VariantInit(outer);
}

}  // namespace variant_vectors
