#include "text/tolv_string.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/fail_stop.h"
#include "text/wide_format.h"

namespace {

constexpr std::int64_t kMaxSize = INT32_MAX;  // the largest size a field can hold
constexpr int kFormatChars = 1024;          // AppendFormat's local buffer, terminator included

const WCHAR kEmpty[] = {0};

// True when p points into [first, first + units): a text that lives in the
// string's own buffer must be found again after that buffer moves.
bool PointsInto(const WCHAR* p, const WCHAR* first, std::int64_t units) {
  if (p == nullptr || first == nullptr) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const auto begin = reinterpret_cast<std::uintptr_t>(first);
  return at >= begin && at < begin + static_cast<std::uintptr_t>(units) * sizeof(WCHAR);
}

}  // namespace

TolvString::TolvString() : m_nCapacity(0), m_nCount(0), m_pText(nullptr) {
  TOLV_REQUIRE(IsValid());
}

TolvString::TolvString(const WCHAR* text) : m_nCapacity(0), m_nCount(0), m_pText(nullptr) {
  const WCHAR* source = text != nullptr ? text : kEmpty;
  const std::int64_t count = lstrlenW(source);
  // The byte size must fit the field: checked before anything is multiplied.
  TOLV_REQUIRE(2 * (count + 1) <= kMaxSize);
  m_pText = _wcsdup(source);
  TOLV_REQUIRE(m_pText != nullptr);
  m_nCount = static_cast<INT>(count);
  m_nCapacity = static_cast<INT>(2 * (count + 1));
  TOLV_REQUIRE(Equals(source));
}

TolvString::TolvString(CapacityBytes capacity) : m_nCapacity(0), m_nCount(0), m_pText(nullptr) {
  // Below 2 bytes there is no room for the terminator written just below.
  TOLV_REQUIRE(capacity.m_nBytes >= 2);
  m_pText = static_cast<WCHAR*>(std::malloc(static_cast<std::size_t>(capacity.m_nBytes)));
  TOLV_REQUIRE(m_pText != nullptr);
  m_nCapacity = capacity.m_nBytes;
  m_pText[0] = 0;
  TOLV_REQUIRE(IsValid());
  TOLV_REQUIRE(m_nCount == 0);
}

TolvString::~TolvString() {
  TOLV_REQUIRE(TolvString::IsValid());
  std::free(m_pText);
}

TolvString& TolvString::Assign(const WCHAR* text) {
  TOLV_REQUIRE(IsValid());
  m_nCount = 0;
  if (m_pText != nullptr) m_pText[0] = 0;
  TOLV_REQUIRE(m_nCount == 0);
  Append(text, -1);
  TOLV_REQUIRE(IsValid());
  return *this;
}

void TolvString::Empty() {
  TOLV_REQUIRE(IsValid());
  // A valid string without a buffer has the count 0 already.
  if (m_pText != nullptr) {
    m_nCount = 0;
    m_pText[0] = 0;
  }
  TOLV_REQUIRE(IsValid());
}

void TolvString::Append(const WCHAR* text, INT count) {
  TOLV_REQUIRE(IsValid());
  if (text == nullptr) {
    TOLV_REQUIRE(IsValid());
    return;
  }
  const INT length = lstrlenW(text);
  TOLV_REQUIRE(count <= 0 || count <= length);
  if (count < 0) count = length;
  AppendKnown(text, count);
}

void TolvString::AppendUnits(const WCHAR* text, INT count) {
  TOLV_REQUIRE(IsValid());
  TOLV_REQUIRE(text != nullptr && count >= 0);
  AppendKnown(text, count);
}

void TolvString::AppendKnown(const WCHAR* text, INT count) {
  const std::int64_t needed = static_cast<std::int64_t>(m_nCount) + 1 + count;
  TOLV_REQUIRE(needed <= kMaxSize);
  if (2 * needed > m_nCapacity) {
    // Our own text may be the source; growing moves the buffer under it.
    const bool own = PointsInto(text, m_pText, m_nCount + 1);
    const std::ptrdiff_t offset = own ? text - m_pText : 0;
    Grow(count);
    if (own) text = m_pText + offset;
  }
  std::memmove(m_pText + m_nCount, text, static_cast<std::size_t>(count) * sizeof(WCHAR));
  m_pText[m_nCount + count] = 0;
  m_nCount += count;
  TOLV_REQUIRE(IsValid());
}

WCHAR* TolvString::MakeRoom(INT count) {
  TOLV_REQUIRE(IsValid());
  TOLV_REQUIRE(count >= 0);
  const std::int64_t needed = static_cast<std::int64_t>(m_nCount) + 1 + count;
  TOLV_REQUIRE(needed <= kMaxSize);
  if (2 * needed > m_nCapacity) Grow(count);
  return m_pText + m_nCount;
}

void TolvString::CommitUnits(INT room, INT written) {
  TOLV_REQUIRE(written >= 0 && written <= room);
  m_pText[m_nCount + written] = 0;
  m_nCount += written;
  TOLV_REQUIRE(IsValid());
}

void TolvString::Append(const TolvString& other) {
  TOLV_REQUIRE(IsValid());
  TOLV_REQUIRE(other.IsValid());
  TOLV_REQUIRE(IsValid());
  const INT n = other.m_nCount;
  TOLV_REQUIRE(n >= 0);
  const std::int64_t needed = static_cast<std::int64_t>(m_nCount) + 1 + n;
  TOLV_REQUIRE(needed <= kMaxSize);
  if (2 * needed > m_nCapacity) Grow(n);  // other may be this string: read its fields after
  // A bare other has no buffer: it contributes only the terminator.
  if (n > 0) {
    std::memmove(m_pText + m_nCount, other.m_pText, static_cast<std::size_t>(n) * sizeof(WCHAR));
  }
  m_pText[m_nCount + n] = 0;
  m_nCount += n;
  TOLV_REQUIRE(IsValid());
}

void TolvString::Grow(INT chars) {
  TOLV_REQUIRE(IsValid());
  TOLV_REQUIRE(chars >= 0);
  // Sizes in 64 bits, checked before the buffer is touched: a wrapped size
  // would shrink the buffer instead of failing.
  const std::int64_t added = 2 * static_cast<std::int64_t>(chars) + (m_nCapacity == 0 ? 2 : 0);
  const std::int64_t capacity = static_cast<std::int64_t>(m_nCapacity) + added;
  TOLV_REQUIRE(capacity <= kMaxSize);
  auto* text = static_cast<WCHAR*>(std::realloc(m_pText, static_cast<std::size_t>(capacity)));
  TOLV_REQUIRE(text != nullptr);
  m_pText = text;
  m_nCapacity = static_cast<INT>(capacity);
  m_pText[m_nCount] = 0;
  TOLV_REQUIRE(IsValid());
}

bool TolvString::Equals(const WCHAR* text) const {
  TOLV_REQUIRE(IsValid());
  TOLV_REQUIRE(text != nullptr);
  const WCHAR* mine = m_pText != nullptr ? m_pText : kEmpty;
  std::size_t i = 0;
  while (mine[i] != 0 && mine[i] == text[i]) ++i;
  return mine[i] == text[i];
}

// NOLINTNEXTLINE(cert-dcl50-cpp): wsprintf's shape; the arguments go on to the formatter as a va_list
int AppendFormat(TolvString& target, const WCHAR* format, ...) {
  WCHAR buffer[kFormatChars + 1];
  buffer[kFormatChars] = 0;  // guard
  va_list args;
  va_start(args, format);
  const int result = FormatWideV(buffer, kFormatChars, format, args);
  va_end(args);
  TOLV_REQUIRE(buffer[kFormatChars] == 0);
  // The formatter answers 1024 for output that filled the buffer and counts
  // a %c of 0 it stored: append only the text that is really there.
  const int stored = lstrlenW(buffer);
  const int count = result < stored ? result : stored;
  target.Append(buffer, count);
  return count;
}
