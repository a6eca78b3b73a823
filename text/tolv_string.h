// TolvString: a heap-allocated, always terminated UTF-16 string that checks
// its own bookkeeping before and after every change.
//
// Fields (in this order) are public so that the stream layer and the tests
// can see them:
//   m_nCapacity  buffer size in bytes, terminator included; 0 without buffer
//   m_nCount     text length in UTF-16 code units, terminator excluded
//   m_pText      the buffer, from the C heap; null without buffer
// Invariants (IsValid):
//   1. m_nCapacity is 0 exactly when m_pText is null;
//   2. unless both are 0, m_nCount + 1 >= 0 and m_nCapacity >= 2 * (m_nCount + 1);
//   3. with a buffer, m_pText[m_nCount] is 0.
// Any broken rule ends the process with exit code -1 (TOLV_REQUIRE); no
// operation reports an error. Growth is exact: a buffer grows by the bytes of
// the characters being added, never more.
#pragma once

#include <cstdint>

#include "platform/fail_stop.h"
#include "platform/win32.h"

class TolvString final {
 public:
  // Tag for construction with a buffer of a chosen size in bytes.
  struct CapacityBytes {
    INT m_nBytes;
  };

  TolvString();                               // the bare empty state: no buffer
  explicit TolvString(const WCHAR* text);     // a copy of text; null is the empty text
  explicit TolvString(CapacityBytes capacity);  // empty text in a buffer of that size
  ~TolvString();

  TolvString(const TolvString&) = delete;
  TolvString& operator=(const TolvString&) = delete;

  // True when the invariants hold; a count whose successor is negative ends
  // the process instead of answering.
  virtual bool IsValid() const;

  // Empties the string (buffer kept), then appends text; null leaves it empty.
  TolvString& Assign(const WCHAR* text);
  // The same as Assign(nullptr): count 0, the buffer kept, its first unit 0.
  void Empty();
  // Appends another string's whole text.
  void Append(const TolvString& other);
  // Appends count characters of text (negative: all of it); null changes nothing.
  void Append(const WCHAR* text, INT count);
  // Appends exactly count characters of text (not null, count >= 0) whose
  // length the caller already knows, such as a converter's output: no scan
  // for the terminator, none of the count may be 0. Growth as Append's.
  void AppendUnits(const WCHAR* text, INT count);
  // Appends what fill writes in place: room for count characters is made as
  // Append of count characters makes it, then fill(at, count) writes at most
  // count characters (none of them 0) at the end of the text and returns how
  // many it wrote. For a converter whose output length is known beforehand.
  template <class Fill>
  void AppendInPlace(INT count, Fill fill) {
    WCHAR* at = MakeRoom(count);
    CommitUnits(count, fill(at, count));
  }
  // Enlarges the buffer by exactly 2 * chars bytes (plus 2 for a first buffer).
  void Grow(INT chars);
  // True when text (not null) equals the string's text; the bare state is "".
  bool Equals(const WCHAR* text) const;

  INT m_nCapacity;
  INT m_nCount;
  WCHAR* m_pText;

 private:
  // Steps shared by both text appends once the count is known to be sound.
  void AppendKnown(const WCHAR* text, INT count);
  // AppendInPlace's two halves: the room (grown as Append grows it) and the
  // units written into it.
  WCHAR* MakeRoom(INT count);
  void CommitUnits(INT room, INT written);
};

// In the header: every operation checks on entry and before it returns, so
// the checks are inlined where they run.
inline bool TolvString::IsValid() const {
  // The buffer is tested first: then the two counts are not read as one
  // 64-bit word, which would stall on the 32-bit store to m_nCount that
  // most operations make just before their closing check.
  const bool bare = m_pText == nullptr && m_nCapacity == 0 && m_nCount == 0;
  const std::int64_t units = static_cast<std::int64_t>(m_nCount) + 1;
  // A count whose successor is negative (or would not fit the field) is past
  // answering: nothing sound can be said about such a string.
  if (!bare) TOLV_REQUIRE(units >= 0 && units <= INT32_MAX);
  if ((m_nCapacity == 0) != (m_pText == nullptr)) return false;
  if (bare) return true;
  // A count of -1 has a successor of 0 but names no character: without this
  // the terminator test below would read before the buffer.
  if (m_nCount < 0) return false;
  if (static_cast<std::int64_t>(m_nCapacity) < 2 * units) return false;
  return m_pText[m_nCount] == 0;
}

// Formats with the wsprintf format language into a 1024-character local
// buffer (at most 1023 characters) and appends the result to target.
// Returns the number of characters formatted.
int AppendFormat(TolvString& target, const WCHAR* format, ...);
