/*
 * Builds and releases BSTRs and SAFEARRAYs on the C heap and clears VARIANTs that hold them.
 * SysAllocStringLen makes the BSTR blocks and SysFreeString frees them, and both adjust one shared
 * live count. VariantClear and SafeArrayDestroy call each other, so variants inside arrays inside
 * variants are taken down recursively. Each successful SafeArrayAccessData needs a matching
 * SafeArrayUnaccessData, because a nonzero lock count makes destruction fail.
 */
#include "platform/host/host_oleauto.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

std::atomic<std::int64_t> g_liveBstrs{0};

// The byte-length prefix sits just before the first code unit.
constexpr std::size_t kBstrPrefix = sizeof(UINT);

// Steps back from the text to the address malloc returned, which is the one free needs. The text
// must not be null; callers check that first.
BYTE* BstrBlock(BSTR text) {
  return reinterpret_cast<BYTE*>(text) - kBstrPrefix;
}

// Bytes per element for the element types this layer can hold; 0 otherwise.
// VT_HRESULT is no element type for SafeArrayCreate on the platform either.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return 4;
    case VT_R8:
    case VT_I8:
    case VT_UI8:
    case VT_CY:
    case VT_DATE:
      return 8;
    case VT_DECIMAL:
      return 16;
    case VT_BSTR:
      return sizeof(BSTR);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

// Types whose value owns nothing, so VariantClear only has to reset vt. VT_UNKNOWN and VT_DISPATCH
// are absent and therefore end in DISP_E_BADVARTYPE there.
bool IsPlainValueType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_ERROR:
    case VT_BOOL:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Multiplies the bounds of all dimensions: 2 by 3 gives 6, and one empty dimension makes the
// result 0.
ULONGLONG ElementCount(const SAFEARRAY* psa) {
  ULONGLONG count = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) count *= psa->rgsabound[i].cElements;
  return count;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  const ULONGLONG bytes = static_cast<ULONGLONG>(length) * sizeof(OLECHAR);
  // Reserves room for the prefix and the terminator. At most 4294967289 bytes of text pass, so
  // 2147483644 units is the longest length accepted.
  if (bytes > std::numeric_limits<UINT>::max() - kBstrPrefix - sizeof(OLECHAR)) return nullptr;
  // Checked above: the block's size fits a UINT, and so a size_t of either width.
  const auto size = static_cast<std::size_t>(bytes);
  auto* block = static_cast<BYTE*>(std::malloc(kBstrPrefix + size + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const UINT byteLength = static_cast<UINT>(bytes);
  std::memcpy(block, &byteLength, kBstrPrefix);
  if (text != nullptr && size != 0) {
    std::memcpy(block + kBstrPrefix, text, size);
  } else {
    std::memset(block + kBstrPrefix, 0, size);
  }
  // The terminator is written separately because the source need not have one at `length` and
  // malloc does not zero the block.
  std::memset(block + kBstrPrefix + size, 0, sizeof(OLECHAR));
  // Relaxed order is enough: the counter is only a number and publishes no other memory.
  g_liveBstrs.fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<BSTR>(block + kBstrPrefix);
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  // Stops at the first zero unit; text with embedded zeros has to go through SysAllocStringLen
  // with its length.
  UINT length = 0;
  while (text[length] != 0) ++length;
  return SysAllocStringLen(text, length);
}

INT SysReAllocStringLen(BSTR* text, const OLECHAR* with, UINT length) {
  if (text == nullptr) return FALSE;
  const BSTR fresh = SysAllocStringLen(with, length);
  if (fresh == nullptr) return FALSE;
  // The old block is freed only now, after `with` has been copied out of it.
  SysFreeString(*text);
  *text = fresh;
  return TRUE;
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  std::free(BstrBlock(text));
  g_liveBstrs.fetch_sub(1, std::memory_order_relaxed);
}

UINT SysStringByteLen(BSTR text) {
  if (text == nullptr) return 0;
  UINT byteLength = 0;
  std::memcpy(&byteLength, BstrBlock(text), kBstrPrefix);
  return byteLength;
}

UINT SysStringLen(BSTR text) {
  // The prefix counts bytes: 3 units are stored as 6 and come back as 3.
  return SysStringByteLen(text) / static_cast<UINT>(sizeof(OLECHAR));
}

std::int64_t HostLiveBstrCount() {
  return g_liveBstrs.load(std::memory_order_relaxed);
}

void VariantInit(VARIANTARG* variant) {
  if (variant != nullptr) variant->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* variant) {
  if (variant == nullptr) return E_INVALIDARG;
  const VARTYPE vt = variant->vt;
  // Tested before VT_ARRAY, since a variant with both flags holds a SAFEARRAY** that must not
  // reach SafeArrayDestroy.
  if ((vt & VT_BYREF) != 0) {
    // The referenced value belongs to someone else.
  } else if ((vt & VT_ARRAY) != 0) {
    const HRESULT hr = SafeArrayDestroy(variant->parray);
    // Returning before vt is reset keeps the variant owner of the array that still exists.
    if (FAILED(hr)) return hr;
  } else if (vt == VT_BSTR) {
    SysFreeString(variant->bstrVal);
  } else if (!IsPlainValueType(vt)) {
    return DISP_E_BADVARTYPE;
  }
  variant->vt = VT_EMPTY;
  return S_OK;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  const ULONG elementSize = ElementSize(vt);
  if (elementSize == 0 || cDims == 0 || cDims > 0xFFFF || rgsabound == nullptr) return nullptr;

  ULONGLONG total = elementSize;
  for (UINT i = 0; i < cDims; ++i) {
    total *= rgsabound[i].cElements;
    // Checking after each factor keeps the 64-bit product from overflowing. Elements of 8 bytes in
    // 65536 by 4096 reach 2147483648, one past the limit, and are refused.
    if (total > static_cast<ULONGLONG>(std::numeric_limits<INT>::max())) return nullptr;
  }

  // SAFEARRAY already contains one bound, so 3 dimensions add room for 2 more.
  const std::size_t header = sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
  auto* psa = static_cast<SAFEARRAY*>(std::calloc(1, header));
  if (psa == nullptr) return nullptr;
  // Zeroed elements are the empty value of every supported type (null BSTR, VT_EMPTY).
  psa->pvData = std::calloc(total == 0 ? 1 : static_cast<std::size_t>(total), 1);
  if (psa->pvData == nullptr) {
    std::free(psa);
    return nullptr;
  }
  psa->cDims = static_cast<USHORT>(cDims);
  psa->cbElements = elementSize;
  // SafeArrayDestroy picks its element cleanup from these flags alone, as the element type itself
  // is not stored.
  psa->fFeatures = vt == VT_BSTR ? FADF_BSTR : vt == VT_VARIANT ? FADF_VARIANT : 0;
  // Reverses the caller's order: with two dimensions, rgsabound[0] lands in slot 1, where the
  // bound getters look up dimension 1.
  for (UINT i = 0; i < cDims; ++i) psa->rgsabound[cDims - 1 - i] = rgsabound[i];
  return psa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (psa == nullptr) return S_OK;
  // Checked before anything is freed, so a pointer handed out by SafeArrayAccessData stays valid
  // while the lock is held.
  if (psa->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  const ULONGLONG count = ElementCount(psa);
  if ((psa->fFeatures & FADF_BSTR) != 0) {
    auto* items = static_cast<BSTR*>(psa->pvData);
    for (ULONGLONG i = 0; i < count; ++i) SysFreeString(items[i]);
  } else if ((psa->fFeatures & FADF_VARIANT) != 0) {
    auto* items = static_cast<VARIANT*>(psa->pvData);
    for (ULONGLONG i = 0; i < count; ++i) VariantClear(&items[i]);
  }
  std::free(psa->pvData);
  std::free(psa);
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
  return psa == nullptr ? 0 : psa->cDims;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
  return psa == nullptr ? 0 : psa->cbElements;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (psa == nullptr || plLbound == nullptr) return E_INVALIDARG;
  // Dimensions are numbered from 1, so 0 is out of range.
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (psa == nullptr || plUbound == nullptr) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  // The upper bound is inclusive: lower bound 1 with 5 elements gives 5, and with no elements
  // gives 0, one below the lower bound.
  const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(static_cast<LONGLONG>(bound.lLbound) + bound.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (psa == nullptr || ppvData == nullptr) return E_INVALIDARG;
  // Locks nest; the array can be destroyed only after as many unlocks.
  ++psa->cLocks;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  if (psa == nullptr) return E_INVALIDARG;
  // Without this test the unsigned count would wrap from 0 to 4294967295 and leave the array
  // locked.
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}
