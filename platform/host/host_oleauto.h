// OLE automation subset for non-Windows hosts (BSTR, VARIANT, SAFEARRAY).
//
// Written from the documented behaviour of oleaut32:
// - a BSTR points just past a 4-byte prefix holding its length in bytes, and
//   is followed by a zero code unit that the length does not count;
// - a VARIANT is 24 bytes on 64-bit: vt at offset 0, three reserved WORDs,
//   the value at offset 8;
// - a SAFEARRAY keeps its bounds with the rightmost dimension first, and a
//   locked array cannot be destroyed.
// Deliberate differences from Windows, each marked where it sits: VARIANT
// reaches its members through one anonymous union (no anonymous structs
// here), the record pair is a named member, and VT_UNKNOWN/VT_DISPATCH values
// are not released by VariantClear (no object model at this level).
#pragma once
#include <cstdint>

#include "platform/host/host_com.h"
#include "platform/host/host_types.h"

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using VARTYPE = unsigned short;
using VARIANT_BOOL = short;
using FLOAT = float;
using DOUBLE = double;
using DATE = double;
using SCODE = LONG;
using PVOID = void*;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_INT_PTR = 37,
  VT_UINT_PTR = 38,
  VT_FILETIME = 64,
  VT_BLOB = 65,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_ILLEGAL = 0xffff,
  VT_ILLEGALMASKED = 0x0fff,
  VT_TYPEMASK = 0x0fff
};

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];  // cDims entries, rightmost dimension first
};
using LPSAFEARRAY = SAFEARRAY*;

// SAFEARRAY feature flags.
inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_RECORD = 0x0020;
inline constexpr USHORT FADF_HAVEIID = 0x0040;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;

struct VARIANT;

// Named here; an anonymous struct on Windows.
struct HostVariantRecord {
  PVOID pvRecord;
  PVOID pRecInfo;
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    SAFEARRAY* parray;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    DATE* pdate;
    BSTR* pbstrVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    PVOID byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
    HostVariantRecord brecVal;  // gives the value its two pointers, as on Windows
  };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

// Eight bytes of header, then a value of two pointers at most: 16 bytes on
// 32-bit Windows, 24 on 64-bit.
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*));
static_assert(offsetof(VARIANT, llVal) == 8);

#define V_VT(X) ((X)->vt)
#define V_I2(X) ((X)->iVal)
#define V_I4(X) ((X)->lVal)
#define V_BOOL(X) ((X)->boolVal)
#define V_BSTR(X) ((X)->bstrVal)
#define V_ARRAY(X) ((X)->parray)
#define V_BYREF(X) ((X)->byref)

// BSTR. SysAllocString(null) is null; SysAllocStringLen(null, n) gives n
// zeroed code units. Lengths of a null BSTR are 0; freeing null does nothing.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Puts `length` units of `with` into *text (a null *text is allocated);
// FALSE, with *text unchanged, when there is no memory. Here always a new
// block, which `with` may lie in.
INT SysReAllocStringLen(BSTR* text, const OLECHAR* with, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// Host only: BSTRs allocated by this layer and not yet freed, so tests can
// prove that every allocation was balanced.
std::int64_t HostLiveBstrCount();

// VARIANT. VariantInit sets vt to VT_EMPTY and looks at nothing else.
// VariantClear releases an owned BSTR or SAFEARRAY (never what a by-reference
// variant points to) and leaves VT_EMPTY; DISP_E_BADVARTYPE for a type it
// does not know, DISP_E_ARRAYISLOCKED for a locked array (left in place).
void VariantInit(VARIANTARG* variant);
HRESULT VariantClear(VARIANTARG* variant);

// SAFEARRAY, for element types of fixed size and for BSTR and VARIANT
// elements. SafeArrayCreate answers null for VT_EMPTY, VT_NULL, VT_HRESULT,
// flagged or unsized types, zero dimensions or a size that does not fit.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
