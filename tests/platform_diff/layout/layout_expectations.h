// Layouts and numbers that our portable layer promises to share with the
// platform, as one list: the host build checks its own headers against it,
// the Windows build the system headers, so both agree with the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"
#include "tests/support/pointer_width.h"

// X(name, value)
#define TOLV_EXPECTED_HRESULTS(X)        \
  X(S_OK, 0x00000000u)                   \
  X(S_FALSE, 0x00000001u)                \
  X(E_NOTIMPL, 0x80004001u)              \
  X(E_NOINTERFACE, 0x80004002u)          \
  X(E_POINTER, 0x80004003u)              \
  X(E_ABORT, 0x80004004u)                \
  X(E_FAIL, 0x80004005u)                 \
  X(E_UNEXPECTED, 0x8000FFFFu)           \
  X(E_ACCESSDENIED, 0x80070005u)         \
  X(E_HANDLE, 0x80070006u)               \
  X(E_OUTOFMEMORY, 0x8007000Eu)          \
  X(E_INVALIDARG, 0x80070057u)           \
  X(DISP_E_MEMBERNOTFOUND, 0x80020003u)  \
  X(DISP_E_TYPEMISMATCH, 0x80020005u)    \
  X(DISP_E_BADVARTYPE, 0x80020008u)      \
  X(DISP_E_EXCEPTION, 0x80020009u)       \
  X(DISP_E_OVERFLOW, 0x8002000Au)        \
  X(DISP_E_BADINDEX, 0x8002000Bu)        \
  X(DISP_E_ARRAYISLOCKED, 0x8002000Du)   \
  X(RPC_E_CHANGED_MODE, 0x80010106u)     \
  X(CLASS_E_NOAGGREGATION, 0x80040110u)  \
  X(CLASS_E_CLASSNOTAVAILABLE, 0x80040111u) \
  X(REGDB_E_CLASSNOTREG, 0x80040154u)    \
  X(CO_E_NOTINITIALIZED, 0x800401F0u)    \
  X(CO_E_CLASSSTRING, 0x800401F3u)

#define TOLV_EXPECTED_VARTYPES(X) \
  X(VT_EMPTY, 0) X(VT_NULL, 1) X(VT_I2, 2) X(VT_I4, 3) X(VT_R4, 4) X(VT_R8, 5) X(VT_CY, 6) \
  X(VT_DATE, 7) X(VT_BSTR, 8) X(VT_DISPATCH, 9) X(VT_ERROR, 10) X(VT_BOOL, 11)            \
  X(VT_VARIANT, 12) X(VT_UNKNOWN, 13) X(VT_DECIMAL, 14) X(VT_I1, 16) X(VT_UI1, 17)        \
  X(VT_UI2, 18) X(VT_UI4, 19) X(VT_I8, 20) X(VT_UI8, 21) X(VT_INT, 22) X(VT_UINT, 23)     \
  X(VT_VOID, 24) X(VT_HRESULT, 25) X(VT_PTR, 26) X(VT_SAFEARRAY, 27) X(VT_CARRAY, 28)     \
  X(VT_USERDEFINED, 29) X(VT_LPSTR, 30) X(VT_LPWSTR, 31) X(VT_RECORD, 36)                 \
  X(VT_INT_PTR, 37) X(VT_UINT_PTR, 38) X(VT_FILETIME, 64) X(VT_BLOB, 65)                  \
  X(VT_VECTOR, 0x1000) X(VT_ARRAY, 0x2000) X(VT_BYREF, 0x4000) X(VT_RESERVED, 0x8000)     \
  X(VT_ILLEGAL, 0xffff) X(VT_TYPEMASK, 0x0fff)

#define TOLV_EXPECTED_FADF(X)                                                     \
  X(FADF_AUTO, 0x1) X(FADF_STATIC, 0x2) X(FADF_EMBEDDED, 0x4) X(FADF_FIXEDSIZE, 0x10) \
  X(FADF_RECORD, 0x20) X(FADF_HAVEIID, 0x40) X(FADF_HAVEVARTYPE, 0x80) X(FADF_BSTR, 0x100) \
  X(FADF_UNKNOWN, 0x200) X(FADF_DISPATCH, 0x400) X(FADF_VARIANT, 0x800)

// X(type, size)
#define TOLV_EXPECTED_SIZES(X)                                                          \
  X(WCHAR, 2) X(BYTE, 1) X(WORD, 2) X(DWORD, 4) X(UINT, 4) X(INT, 4) X(LONG, 4) X(ULONG, 4) \
  X(SHORT, 2) X(BOOL, 4) X(HRESULT, 4) X(LONGLONG, 8) X(VARTYPE, 2) X(VARIANT_BOOL, 2)     \
  X(POINT, 8) X(RECT, 16) X(WINDOWPLACEMENT, 44) X(SAFEARRAYBOUND, 8)                      \
  TOLV_EXPECTED_WORD_SIZES(X)

// X(type, member, offset)
#define TOLV_EXPECTED_OFFSETS(X)                                                     \
  X(VARIANT, vt, 0) X(VARIANT, wReserved1, 2) X(VARIANT, wReserved2, 4)              \
  X(VARIANT, wReserved3, 6) X(VARIANT, llVal, 8) X(VARIANT, lVal, 8)                 \
  X(VARIANT, boolVal, 8) X(VARIANT, bstrVal, 8) X(VARIANT, parray, 8)                \
  X(VARIANT, pvarVal, 8) X(VARIANT, byref, 8)                                        \
  X(SAFEARRAY, cDims, 0) X(SAFEARRAY, fFeatures, 2) X(SAFEARRAY, cbElements, 4)      \
  X(SAFEARRAY, cLocks, 8) X(SAFEARRAYBOUND, cElements, 0) X(SAFEARRAYBOUND, lLbound, 4) \
  X(WINDOWPLACEMENT, flags, 4) X(WINDOWPLACEMENT, showCmd, 8)                        \
  X(WINDOWPLACEMENT, ptMinPosition, 12) X(WINDOWPLACEMENT, ptMaxPosition, 20)        \
  X(WINDOWPLACEMENT, rcNormalPosition, 28) X(RECT, left, 0) X(RECT, top, 4)          \
  X(RECT, right, 8) X(RECT, bottom, 12) X(COPYDATASTRUCT, dwData, 0)                 \
  TOLV_EXPECTED_WORD_OFFSETS(X)

// What follows the width of a pointer.
#if TOLV_POINTERS_32
// VARIANT keeps its union at 8 (a DECIMAL spans all 16 bytes); the SAFEARRAY
// pointer follows cLocks without padding.
#define TOLV_EXPECTED_WORD_SIZES(X) \
  X(WPARAM, 4) X(LPARAM, 4) X(BSTR, 4) X(COPYDATASTRUCT, 12) X(VARIANT, 16) X(SAFEARRAY, 24)
#define TOLV_EXPECTED_WORD_OFFSETS(X)                                             \
  X(SAFEARRAY, pvData, 12) X(SAFEARRAY, rgsabound, 16) X(COPYDATASTRUCT, cbData, 4) \
  X(COPYDATASTRUCT, lpData, 8)
#else
#define TOLV_EXPECTED_WORD_SIZES(X) \
  X(WPARAM, 8) X(LPARAM, 8) X(BSTR, 8) X(COPYDATASTRUCT, 24) X(VARIANT, 24) X(SAFEARRAY, 32)
#define TOLV_EXPECTED_WORD_OFFSETS(X)                                             \
  X(SAFEARRAY, pvData, 16) X(SAFEARRAY, rgsabound, 24) X(COPYDATASTRUCT, cbData, 8) \
  X(COPYDATASTRUCT, lpData, 16)
#endif

#define TOLV_CHECK_HRESULT(name, value) \
  static_assert(static_cast<std::uint32_t>(name) == (value), #name);
#define TOLV_CHECK_CONSTANT(name, value) static_assert((name) == (value), #name);
#define TOLV_CHECK_SIZE(type, size) static_assert(sizeof(type) == (size), "sizeof " #type);
#define TOLV_CHECK_OFFSET(type, member, offset) \
  static_assert(offsetof(type, member) == (offset), #type "::" #member);

// Expands every check; include in one translation unit per target.
#define TOLV_CHECK_ALL_LAYOUTS()                \
  TOLV_EXPECTED_HRESULTS(TOLV_CHECK_HRESULT)    \
  TOLV_EXPECTED_VARTYPES(TOLV_CHECK_CONSTANT)   \
  TOLV_EXPECTED_FADF(TOLV_CHECK_CONSTANT)       \
  TOLV_EXPECTED_SIZES(TOLV_CHECK_SIZE)          \
  TOLV_EXPECTED_OFFSETS(TOLV_CHECK_OFFSET)      \
  static_assert(VARIANT_TRUE == -1 && VARIANT_FALSE == 0, "VARIANT_BOOL values");
