#include "gateway/range_line.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/fail_stop.h"
#include "text/wide_format.h"

namespace {

// Room for "-2147483648" with more to spare: the formatter reports output
// that reaches its last unit as having filled the buffer.
constexpr int kNumberChars = 16;

struct Piece {
  const WCHAR* text;
  std::int64_t units;
};

Piece TextPiece(const WCHAR* text) {
  if (text == nullptr) return Piece{TOLV_W(""), 0};
  return Piece{text, lstrlenW(text)};
}

}  // namespace

void AppendRangeLine(TolvString& list, const WCHAR* low, const WCHAR* high, const WCHAR* label, LONG number) {
  WCHAR digits[kNumberChars];
  const int digitCount = FormatWide(digits, kNumberChars, TOLV_W("%d"), static_cast<int>(number));
  TOLV_REQUIRE(digitCount > 0 && digitCount < kNumberChars);

  static const WCHAR kBar[] = {'|', 0};
  static const WCHAR kLineEnd[] = {'\n', 0};
  const Piece pieces[] = {TextPiece(low), {kBar, 1},       TextPiece(high), {kBar, 1},
                          TextPiece(label), {kBar, 1}, {digits, digitCount}, {kLineEnd, 1}};

  // Counted in 64 bits: three texts near the limit must not wrap the sum.
  std::int64_t total = 0;
  for (const Piece& piece : pieces) total += piece.units;
  TOLV_REQUIRE(total <= INT_MAX);

  list.AppendInPlace(static_cast<INT>(total), [&pieces](WCHAR* at, INT room) {
    std::int64_t written = 0;
    for (const Piece& piece : pieces) {
      std::memcpy(at + written, piece.text, static_cast<std::size_t>(piece.units) * sizeof(WCHAR));
      written += piece.units;
    }
    TOLV_REQUIRE(written == room);
    return room;
  });
}
