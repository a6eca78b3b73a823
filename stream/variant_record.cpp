#include "stream/variant_record.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/fail_stop.h"

namespace {

constexpr std::size_t kValueOffset = 8;      // the value field inside a VARIANT
constexpr std::size_t kValueBytes = sizeof(VARIANT) - kValueOffset;
constexpr std::size_t kPartOffset = 10;      // the value part inside a record
constexpr std::size_t kElementsOffset = 20;  // array elements inside a record
constexpr std::uint32_t kArrayPartHeader = 12;

constexpr VARTYPE kByRefVariant = VT_BYREF | VT_VARIANT;
constexpr VARTYPE kByRefBstr = VT_BYREF | VT_BSTR;

std::uint32_t LoadU32(const BYTE* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

VARTYPE LoadU16(const BYTE* at) {
  return static_cast<VARTYPE>(at[0] | at[1] << 8);
}

void StoreU32(BYTE* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

void StoreU16(BYTE* at, VARTYPE value) {
  at[0] = static_cast<BYTE>(value);
  at[1] = static_cast<BYTE>(value >> 8);
}

const BYTE* ValueField(const VARIANT* variant) {
  return reinterpret_cast<const BYTE*>(variant) + kValueOffset;
}

BYTE* ValueField(VARIANT* variant) {
  return reinterpret_cast<BYTE*>(variant) + kValueOffset;
}

bool IsByRefScalar(VARTYPE type) {
  return (type & VT_BYREF) != 0 && VariantTypeSize(static_cast<VARTYPE>(type & ~VT_BYREF)) != 0;
}

bool IsArrayType(VARTYPE type) {
  return (type & VT_ARRAY) != 0 && IsArrayElementType(static_cast<VARTYPE>(type & ~VT_ARRAY));
}

// The element size SafeArrayCreate gives each array element type, known
// before anything is allocated so a hostile count is refused first.
std::uint32_t ArrayElementSize(VARTYPE element) {
  switch (element) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_R8:
    case VT_I8:
    case VT_UI8:
      return 8;
    default:
      return 4;
  }
}

}  // namespace

UINT VariantTypeSize(VARTYPE type) {
  switch (type) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_INT:
    case VT_UINT:
    case VT_BOOL:  // the 16-bit value and the two bytes after it
      return 4;
    case VT_R8:
    case VT_UI8:
      return 8;
    default:
      return 0;
  }
}

bool IsArrayElementType(VARTYPE type) {
  switch (type) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_HRESULT:
      return true;
    default:
      return false;
  }
}

BYTE* EncodeVariant(const VARIANT* variant, INT* recordSize) {
  TOLV_REQUIRE(variant != nullptr);
  TOLV_REQUIRE(recordSize != nullptr);

  // A chain that loops, or is deeper than a reader can rebuild, is refused.
  std::uint32_t depth = 0;
  while (variant->vt == kByRefVariant) {
    TOLV_REQUIRE(depth < kMaxVariantDepth);
    TOLV_REQUIRE(variant->pvarVal != nullptr);
    variant = variant->pvarVal;
    ++depth;
  }

  const VARTYPE type = variant->vt;
  const BYTE* value = nullptr;     // bytes copied to offset 10
  std::uint64_t length = 0;        // the record's length field
  SAFEARRAY* array = nullptr;
  std::uint32_t count = 0;
  VARTYPE element = VT_EMPTY;

  if (type == VT_EMPTY || IsByRefScalar(type)) {
    length = 0;
  } else if (VariantTypeSize(type) != 0) {
    length = VariantTypeSize(type);
    value = ValueField(variant);
  } else if (type == VT_BSTR || type == kByRefBstr) {
    BSTR text = variant->bstrVal;
    if (type == kByRefBstr) {
      TOLV_REQUIRE(variant->pbstrVal != nullptr);
      text = *variant->pbstrVal;
    }
    length = SysStringByteLen(text);
    value = reinterpret_cast<const BYTE*>(text);
  } else if (IsArrayType(type)) {
    element = static_cast<VARTYPE>(type & ~VT_ARRAY);
    array = variant->parray;
    TOLV_REQUIRE(SafeArrayGetDim(array) == 1);
    LONG lower = -1;
    LONG upper = -1;
    TOLV_REQUIRE(SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)) && lower == 0);
    TOLV_REQUIRE(SUCCEEDED(SafeArrayGetUBound(array, 1, &upper)) && upper >= -1);
    count = static_cast<std::uint32_t>(static_cast<std::int64_t>(upper) + 1);
    length = kArrayPartHeader + static_cast<std::uint64_t>(SafeArrayGetElemsize(array)) * count;
  } else {
    TOLV_UNREACHABLE("variant type outside the record forms");
  }

  const std::uint64_t size = length + kVariantRecordOverhead;
  TOLV_REQUIRE(size <= INT_MAX);
  auto* record = static_cast<BYTE*>(std::calloc(static_cast<std::size_t>(size), 1));
  TOLV_REQUIRE(record != nullptr);
  StoreU32(record, depth);
  StoreU32(record + 4, static_cast<std::uint32_t>(length));
  StoreU16(record + 8, type);

  if (array != nullptr) {
    StoreU32(record + kPartOffset, 1);
    StoreU32(record + kPartOffset + 4, count);
    StoreU16(record + kPartOffset + 8, element);
    void* data = nullptr;
    TOLV_REQUIRE(SUCCEEDED(SafeArrayAccessData(array, &data)));
    const std::size_t bytes = static_cast<std::size_t>(length - kArrayPartHeader);
    if (bytes != 0) std::memcpy(record + kElementsOffset, data, bytes);
    TOLV_REQUIRE(SUCCEEDED(SafeArrayUnaccessData(array)));
  } else if (length != 0) {
    std::memcpy(record + kPartOffset, value, static_cast<std::size_t>(length));
  }

  *recordSize = static_cast<INT>(size);
  return record;
}

INT DecodeVariant(const BYTE* record, INT available, VARIANT* variant) {
  TOLV_REQUIRE(variant != nullptr);
  // Everything about the record is checked before anything is built.
  TOLV_REQUIRE(record != nullptr && available >= kVariantRecordOverhead);
  const std::uint32_t depth = LoadU32(record) & kMaxVariantDepth;
  const std::uint32_t length = LoadU32(record + 4);
  const VARTYPE type = LoadU16(record + 8);
  const std::int64_t size = static_cast<std::int64_t>(length) + kVariantRecordOverhead;
  TOLV_REQUIRE(size <= available);

  std::uint32_t count = 0;
  VARTYPE element = VT_EMPTY;
  if (type == VT_EMPTY) {
    TOLV_REQUIRE(length == 0);
  } else if (VariantTypeSize(type) != 0 || IsByRefScalar(type)) {
    TOLV_REQUIRE(length == VariantTypeSize(type));
  } else if (type == VT_BSTR) {
    // Any length: an odd last byte is dropped.
  } else if (IsArrayType(type)) {
    element = static_cast<VARTYPE>(type & ~VT_ARRAY);
    TOLV_REQUIRE(length >= kArrayPartHeader);
    TOLV_REQUIRE(LoadU32(record + kPartOffset) == 1);
    count = LoadU32(record + kPartOffset + 4);
    TOLV_REQUIRE(LoadU16(record + kPartOffset + 8) == element);
    const std::uint64_t expected =
        kArrayPartHeader + static_cast<std::uint64_t>(ArrayElementSize(element)) * count;
    TOLV_REQUIRE(expected == length);
  } else {
    TOLV_UNREACHABLE("record type outside the variant forms");
  }

  // The value first: SafeArrayCreate may refuse an element type (it has no
  // VT_HRESULT arrays), and a refusal must find nothing built yet.
  BSTR text = nullptr;
  SAFEARRAY* array = nullptr;
  if (type == VT_BSTR) {
    const UINT units = length / 2;
    text = SysAllocStringLen(nullptr, units);
    TOLV_REQUIRE(text != nullptr);
    if (units != 0) std::memcpy(text, record + kPartOffset, static_cast<std::size_t>(units) * 2);
  } else if (element != VT_EMPTY) {
    SAFEARRAYBOUND bound{count, 0};
    array = SafeArrayCreate(element, 1, &bound);
    TOLV_REQUIRE(array != nullptr);
    TOLV_REQUIRE(SafeArrayGetElemsize(array) == ArrayElementSize(element));
    void* data = nullptr;
    TOLV_REQUIRE(SUCCEEDED(SafeArrayAccessData(array, &data)));
    const std::size_t bytes = length - kArrayPartHeader;
    if (bytes != 0) std::memcpy(data, record + kElementsOffset, bytes);
    TOLV_REQUIRE(SUCCEEDED(SafeArrayUnaccessData(array)));
  }

  VariantInit(variant);
  VARIANT* current = variant;
  for (std::uint32_t level = 0; level < depth; ++level) {
    current->vt = kByRefVariant;
    auto* next = static_cast<VARIANT*>(std::malloc(sizeof(VARIANT)));
    TOLV_REQUIRE(next != nullptr);
    std::memset(next, 0, sizeof(VARIANT));
    VariantInit(next);
    current->pvarVal = next;
    current = next;
  }

  // A by-reference scalar keeps a null reference: the record has no value.
  std::memset(ValueField(current), 0, kValueBytes);
  current->vt = type;
  if (text != nullptr) {
    current->bstrVal = text;
  } else if (array != nullptr) {
    current->parray = array;
  } else if (length != 0) {
    std::memcpy(ValueField(current), record + kPartOffset, length);
  }
  return static_cast<INT>(size);
}
