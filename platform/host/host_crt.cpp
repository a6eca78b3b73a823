/*
 * Duplicates UTF-16 text by measuring it and then copying, and leaves number parsing to TolvWtoi.
 */
#include "platform/host/host_crt.h"

#include "platform/host/host_wtoi.h"

#include <cstdlib>
#include <cstring>

WCHAR* _wcsdup(const WCHAR* text) {
  if (text == nullptr) return nullptr;
  std::size_t units = 0;
  while (text[units] != 0) ++units;
  ++units;  // the terminator
  auto* copy = static_cast<WCHAR*>(std::malloc(units * sizeof(WCHAR)));
  // When malloc fails, the copy is skipped and null is returned.
  if (copy != nullptr) std::memcpy(copy, text, units * sizeof(WCHAR));
  return copy;
}

int _wtoi(const WCHAR* text) { return TolvWtoi(text); }
