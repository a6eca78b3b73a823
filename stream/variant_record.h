// The variant record: how a stream carries one OLE automation VARIANT.
//
// Record (little-endian, offsets from its start):
//   0  4  depth: by-reference variant levels (VT_BYREF|VT_VARIANT) above the value
//   4  4  length: byte count of the value part, unsigned
//   8  2  type: the VARTYPE of the variant holding the value, flags included
//  10     value part; the record takes length + 12 bytes, the rest is zero padding
// Value parts: VT_EMPTY none (length 0); a scalar its VariantTypeSize bytes as
// the variant stores them (VT_BOOL as 4: its value and the 2 bytes after it);
// a scalar with VT_BYREF none (length 0, the referenced value is not carried);
// VT_BSTR (and VT_BYREF|VT_BSTR, written only) its UTF-16 units without
// terminator; VT_ARRAY of an element type a one-dimensional, zero-based array:
// dimension count 1 (4), element count (4), element VARTYPE (2), then the raw
// elements at offset 20 (length = 12 + element size * count).
// Anything else is refused in both directions by ending the process (-1).
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Size of a record's fixed part: header plus padding.
inline constexpr INT kVariantRecordOverhead = 12;
// Deepest by-reference chain a record can describe (the reader keeps 16 bits).
inline constexpr std::uint32_t kMaxVariantDepth = 0xFFFF;

// Bytes of a scalar type's value part; 0 for every other type, and for any
// type with VT_BYREF or VT_ARRAY.
UINT VariantTypeSize(VARTYPE type);

// True for the element types an array record may carry (no flags).
bool IsArrayElementType(VARTYPE type);

// Builds the complete record of variant (not null) in a malloc block that the
// caller frees; *recordSize receives its size (length + 12).
BYTE* EncodeVariant(const VARIANT* variant, INT* recordSize);

// Decodes the record at record, of which available bytes may be read, into
// variant (initialised first; what it held is not released) and returns the
// record's size. A record that does not lie wholly within those bytes ends
// the process before anything is built. What is built belongs to the caller:
// the BSTR or SAFEARRAY (VariantClear of the variant holding it) and each
// variant of a by-reference chain (malloc'd: VariantClear, then free).
// A decoded by-reference scalar has a null reference.
INT DecodeVariant(const BYTE* record, INT available, VARIANT* variant);
