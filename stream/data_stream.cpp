#include "stream/data_stream.h"

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/fail_stop.h"
#include "stream/variant_record.h"
#include "text/tolv_string.h"

namespace {

const char kEmptyText[1] = {0};
const WCHAR kEmptyWide[1] = {0};

// On a little-endian machine the wire's order is the memory's: one copy of N
// bytes, which the compiler turns into a single load or store.
template <std::size_t N>
void StoreLE(BYTE* out, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &value, N);
  } else {
    for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
  }
}

template <std::size_t N>
std::uint64_t LoadLE(const BYTE* in) {
  std::uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, in, N);
  } else {
    for (std::size_t i = 0; i < N; ++i) value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  }
  return value;
}

// Little-endian 32-bit fields, packed before one WriteBytes.
class FieldWriter {
 public:
  explicit FieldWriter(BYTE* out) : m_pOut(out) {}
  FieldWriter& U32(std::uint32_t value) {
    StoreLE<4>(m_pOut, value);
    m_pOut += 4;
    return *this;
  }
  FieldWriter& I32(std::int32_t value) { return U32(static_cast<std::uint32_t>(value)); }

 private:
  BYTE* m_pOut;
};

void PackRect(FieldWriter& out, const RECT& rect) {
  out.I32(static_cast<std::int32_t>(rect.top))
      .I32(static_cast<std::int32_t>(rect.left))
      .I32(static_cast<std::int32_t>(rect.right))
      .I32(static_cast<std::int32_t>(rect.bottom));
}

void PackPoint(FieldWriter& out, const POINT& point) {
  out.I32(static_cast<std::int32_t>(point.x)).I32(static_cast<std::int32_t>(point.y));
}

}  // namespace

DataStream::DataStream()
    : m_iPos(0), m_nExt(0), m_nLen(0), m_bOwner(1), m_bReadOnly(0), m_pData(nullptr) {
  IsValid();
}

DataStream::DataStream(BYTE* buffer, INT length)
    : m_iPos(0), m_nExt(length), m_nLen(length), m_bOwner(0), m_bReadOnly(1), m_pData(buffer) {
  IsValid();
}

DataStream::~DataStream() {
  IsValid();
  if (m_bOwner != 0) std::free(m_pData);
  m_pData = nullptr;
}

// ---- primitives -----------------------------------------------------------

void DataStream::WriteBytes(const void* source, INT count) {
  IsValid();
  AppendBytes(source, count);
  IsValid();
}

void DataStream::AppendBytes(const void* source, INT count) {
  TOLV_REQUIRE(count >= 0);
  if (count == 0) return;
  TOLV_REQUIRE(source != nullptr);
  TOLV_REQUIRE(m_bReadOnly == 0);
  TOLV_REQUIRE(static_cast<std::int64_t>(m_nLen) + count <= INT_MAX);

  const BYTE* from = static_cast<const BYTE*>(source);
  if (m_nLen + count > m_nExt) {
    // A source inside this buffer is found again by its offset once the
    // buffer has moved.
    const auto at = reinterpret_cast<std::uintptr_t>(from);
    const auto base = reinterpret_cast<std::uintptr_t>(m_pData);
    if (m_pData != nullptr && at >= base && at - base < static_cast<std::uintptr_t>(m_nExt)) {
      const auto offset = static_cast<INT>(at - base);
      TOLV_REQUIRE(static_cast<std::int64_t>(offset) + count <= m_nLen);
      Grow(count);
      from = m_pData + offset;
    } else {
      Grow(count);
    }
  }
  std::memmove(m_pData + m_nLen, from, static_cast<std::size_t>(count));
  m_nLen += count;
}

void DataStream::Grow(INT count) {
  IsValid();
  TOLV_REQUIRE(m_bOwner != 0);
  TOLV_REQUIRE(count >= 0);
  TOLV_REQUIRE(m_bReadOnly == 0);
  if (count == 0) return;
  // Checked before the sum is formed: the extent never passes INT_MAX.
  TOLV_REQUIRE(static_cast<std::int64_t>(m_nExt) + count <= INT_MAX);
  const INT extent = m_nExt + count;
  void* grown = std::realloc(m_pData, static_cast<std::size_t>(extent));
  // A failed reallocation leaves a null buffer with an extent: IsValid ends the process.
  m_pData = static_cast<BYTE*>(grown);
  m_nExt = extent;
  IsValid();
}

const BYTE* DataStream::TakeBytes(std::int64_t count) {
  const std::int64_t remaining = static_cast<std::int64_t>(m_nLen) - m_iPos;
  if (count > remaining) {
    m_iPos = m_nLen;
    return nullptr;
  }
  const BYTE* at = m_pData + m_iPos;
  m_iPos += static_cast<INT>(count);
  return at;
}

std::uint32_t DataStream::TakeU32() {
  const BYTE* at = TakeBytes(4);
  return at == nullptr ? 0u : static_cast<std::uint32_t>(LoadLE<4>(at));
}

void DataStream::ReadBytes(void* destination, INT count) {
  IsValid();
  TOLV_REQUIRE(count >= 0);
  TOLV_REQUIRE(destination != nullptr);
  if (count > 0) {
    const BYTE* at = TakeBytes(count);
    if (at != nullptr) {
      std::memcpy(destination, at, static_cast<std::size_t>(count));
    } else {
      std::memset(destination, 0, static_cast<std::size_t>(count));
    }
  }
  IsValid();
}

BYTE* DataStream::GetData() const {
  IsValid();
  return m_pData;
}

INT DataStream::GetLength() const {
  IsValid();
  return m_nLen;
}

// ---- writes ---------------------------------------------------------------

DataStream& DataStream::Write64(std::uint64_t value) {
  BYTE bytes[8];
  StoreLE<8>(bytes, value);
  WriteBytes(bytes, 8);
  return *this;
}

DataStream& DataStream::Write8(std::uint8_t value) {
  WriteBytes(&value, 1);
  return *this;
}

DataStream& DataStream::Write8(char value) {
  return Write8(static_cast<std::uint8_t>(value));
}

DataStream& DataStream::Write8(std::int8_t value) {
  return Write8(static_cast<std::uint8_t>(value));
}

DataStream& DataStream::Write16(std::uint16_t value) {
  BYTE bytes[2];
  StoreLE<2>(bytes, value);
  WriteBytes(bytes, 2);
  return *this;
}

DataStream& DataStream::Write16(std::int16_t value) {
  return Write16(static_cast<std::uint16_t>(value));
}

DataStream& DataStream::Write32(std::uint32_t value) {
  BYTE bytes[4];
  StoreLE<4>(bytes, value);
  WriteBytes(bytes, 4);
  return *this;
}

DataStream& DataStream::Write32(std::int32_t value) {
  return Write32(static_cast<std::uint32_t>(value));
}

DataStream& DataStream::Write32(float value) {
  return Write32(std::bit_cast<std::uint32_t>(value));
}

DataStream& DataStream::Write32(ByteCount value) {
  return Write32(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
}

DataStream& DataStream::WriteBlock(const DataBlock& block) {
  IsValid();
  TOLV_REQUIRE(block.nCount >= 0);
  BYTE header[16];
  FieldWriter(header).U32(block.dwValue1).U32(block.dwValue2).U32(block.dwValue3).I32(block.nCount);
  WriteBytes(header, sizeof header);
  WriteBytes(block.pBytes, block.nCount);
  return *this;
}

DataStream& DataStream::WritePlacement(const WINDOWPLACEMENT& placement) {
  BYTE bytes[40];
  FieldWriter out(bytes);
  out.U32(static_cast<std::uint32_t>(placement.flags)).U32(static_cast<std::uint32_t>(placement.showCmd));
  PackPoint(out, placement.ptMaxPosition);
  PackPoint(out, placement.ptMinPosition);
  PackRect(out, placement.rcNormalPosition);
  WriteBytes(bytes, sizeof bytes);
  return *this;
}

DataStream& DataStream::WritePoint(const POINT& point) {
  BYTE bytes[8];
  FieldWriter out(bytes);
  PackPoint(out, point);
  WriteBytes(bytes, sizeof bytes);
  return *this;
}

DataStream& DataStream::WritePair(const PairValue& pair) {
  BYTE bytes[8];
  FieldWriter(bytes).I32(pair.m_nFirst).I32(pair.m_nSecond);
  WriteBytes(bytes, sizeof bytes);
  return *this;
}

DataStream& DataStream::WriteRect(const RECT& rect) {
  BYTE bytes[16];
  FieldWriter out(bytes);
  PackRect(out, rect);
  WriteBytes(bytes, sizeof bytes);
  return *this;
}

DataStream& DataStream::WriteStream(const DataStream& other) {
  IsValid();
  other.IsValid();
  // Writing a stream into itself is safe: WriteBytes finds its own buffer again.
  WriteBytes(other.m_pData, other.m_nLen);
  other.IsValid();
  return *this;
}

DataStream& DataStream::WriteString(const TolvString& text) {
  TOLV_REQUIRE(text.IsValid());
  WriteWideText(text.m_pText);
  return *this;
}

DataStream& DataStream::WriteVariant(const VARIANT& variant) {
  IsValid();
  INT size = 0;
  BYTE* record = EncodeVariant(&variant, &size);
  WriteBytes(record, size);
  std::free(record);
  return *this;
}

DataStream& DataStream::WriteWideText(const WCHAR* text) {
  if (text == nullptr) text = kEmptyWide;
  const std::int64_t bytes = (static_cast<std::int64_t>(lstrlenW(text)) + 1) * 2;
  TOLV_REQUIRE(bytes <= INT_MAX);
  WriteBytes(text, static_cast<INT>(bytes));
  return *this;
}

DataStream& DataStream::WriteText(const char* text) {
  if (text == nullptr) text = kEmptyText;
  const std::size_t length = std::strlen(text);
  TOLV_REQUIRE(length < static_cast<std::size_t>(INT_MAX));
  WriteBytes(text, static_cast<INT>(length + 1));
  return *this;
}

// ---- reads ----------------------------------------------------------------

// The numbers read through one choke point: the position moves past a whole
// value, or to the end with the value 0 when fewer bytes remain.
template <std::size_t N>
std::uint64_t DataStream::TakeLE() {
  IsValid();
  const BYTE* at = TakeBytes(static_cast<std::int64_t>(N));
  const std::uint64_t value = at == nullptr ? 0 : LoadLE<N>(at);
  IsValid();
  return value;
}

DataStream& DataStream::Read64(std::uint64_t& value) {
  value = TakeLE<8>();
  return *this;
}

DataStream& DataStream::Read8(std::uint8_t& value) {
  value = static_cast<std::uint8_t>(TakeLE<1>());
  return *this;
}

DataStream& DataStream::Read8(char& value) {
  std::uint8_t bits = 0;
  Read8(bits);
  value = static_cast<char>(bits);
  return *this;
}

DataStream& DataStream::Read8(std::int8_t& value) {
  std::uint8_t bits = 0;
  Read8(bits);
  value = static_cast<std::int8_t>(bits);
  return *this;
}

DataStream& DataStream::Read16(std::uint16_t& value) {
  value = static_cast<std::uint16_t>(TakeLE<2>());
  return *this;
}

DataStream& DataStream::Read16(std::int16_t& value) {
  std::uint16_t bits = 0;
  Read16(bits);
  value = static_cast<std::int16_t>(bits);
  return *this;
}

DataStream& DataStream::Read32(std::uint32_t& value) {
  value = static_cast<std::uint32_t>(TakeLE<4>());
  return *this;
}

DataStream& DataStream::Read32(std::int32_t& value) {
  std::uint32_t bits = 0;
  Read32(bits);
  value = static_cast<std::int32_t>(bits);
  return *this;
}

DataStream& DataStream::Read32(float& value) {
  std::uint32_t bits = 0;
  Read32(bits);
  value = std::bit_cast<float>(bits);
  return *this;
}

DataStream& DataStream::Read32(ByteCount& value) {
  std::uint32_t bits = 0;
  Read32(bits);
  value = static_cast<ByteCount>(static_cast<std::int32_t>(bits));
  return *this;
}

// Structures are read field by field: with too few bytes left, the fields
// that fit whole keep their values and the rest read as zero.
DataStream& DataStream::ReadBlock(DataBlock& block) {
  IsValid();
  block.dwValue1 = TakeU32();
  block.dwValue2 = TakeU32();
  block.dwValue3 = TakeU32();
  block.nCount = static_cast<std::int32_t>(TakeU32());
  TOLV_REQUIRE(block.nCount >= 0);
  // A block of 0 bytes is still a block the caller frees.
  block.pBytes = static_cast<BYTE*>(std::malloc(block.nCount == 0 ? 1 : static_cast<std::size_t>(block.nCount)));
  TOLV_REQUIRE(block.pBytes != nullptr);
  ReadBytes(block.pBytes, block.nCount);
  return *this;
}

DataStream& DataStream::ReadPlacement(WINDOWPLACEMENT& placement) {
  IsValid();
  placement.length = sizeof(WINDOWPLACEMENT);
  placement.flags = TakeU32();
  placement.showCmd = TakeU32();
  DataStream::ReadPoint(placement.ptMaxPosition);
  DataStream::ReadPoint(placement.ptMinPosition);
  DataStream::ReadRect(placement.rcNormalPosition);
  return *this;
}

DataStream& DataStream::ReadPoint(POINT& point) {
  IsValid();
  point.x = static_cast<std::int32_t>(TakeU32());
  point.y = static_cast<std::int32_t>(TakeU32());
  IsValid();
  return *this;
}

DataStream& DataStream::ReadPair(PairValue& pair) {
  IsValid();
  pair.m_nFirst = static_cast<std::int32_t>(TakeU32());
  pair.m_nSecond = static_cast<std::int32_t>(TakeU32());
  IsValid();
  return *this;
}

DataStream& DataStream::ReadRect(RECT& rect) {
  IsValid();
  rect.top = static_cast<std::int32_t>(TakeU32());
  rect.left = static_cast<std::int32_t>(TakeU32());
  rect.right = static_cast<std::int32_t>(TakeU32());
  rect.bottom = static_cast<std::int32_t>(TakeU32());
  IsValid();
  return *this;
}

DataStream& DataStream::ReadVariant(VARIANT& variant) {
  IsValid();
  const INT available = m_nLen - m_iPos;
  const BYTE* record = m_pData == nullptr ? nullptr : m_pData + m_iPos;
  const INT size = DecodeVariant(record, available, &variant);
  TOLV_REQUIRE(TakeBytes(size) != nullptr);
  IsValid();
  return *this;
}

const char* DataStream::TakeNarrowText(bool mustEnd, INT* length) {
  const INT remaining = m_nLen - m_iPos;
  if (remaining == 0) {
    *length = 0;
    return kEmptyText;
  }
  const auto* start = reinterpret_cast<const char*>(m_pData + m_iPos);
  const void* end = std::memchr(start, 0, static_cast<std::size_t>(remaining));
  if (end == nullptr) {
    TOLV_REQUIRE(!mustEnd);
    *length = remaining;
    TakeBytes(remaining);
    return start;
  }
  *length = static_cast<INT>(static_cast<const char*>(end) - start);
  TakeBytes(*length + 1);
  return start;
}

const BYTE* DataStream::TakeWideText(INT* units) {
  const INT remaining = m_nLen - m_iPos;
  if (remaining == 0) {
    *units = 0;
    return reinterpret_cast<const BYTE*>(kEmptyWide);
  }
  const BYTE* start = m_pData + m_iPos;
  // Whole units only, counted from the text's start; an odd last byte is no unit.
  INT offset = 0;
  while (offset + 1 < remaining && (start[offset] | start[offset + 1]) != 0) offset += 2;
  TOLV_REQUIRE(offset + 1 < remaining);
  *units = offset / 2;
  TakeBytes(offset + 2);
  return start;
}

DataStream& DataStream::ReadWideCopy(WCHAR** out) {
  IsValid();
  TOLV_REQUIRE(out != nullptr);
  INT units = 0;
  const BYTE* text = TakeWideText(&units);
  const std::size_t bytes = static_cast<std::size_t>(units) * sizeof(WCHAR);
  auto* copy = static_cast<WCHAR*>(std::malloc(bytes + sizeof(WCHAR)));
  TOLV_REQUIRE(copy != nullptr);
  if (bytes != 0) std::memcpy(copy, text, bytes);
  copy[units] = 0;
  *out = copy;
  IsValid();
  return *this;
}

DataStream& DataStream::ReadTextCopy(char** out) {
  IsValid();
  TOLV_REQUIRE(out != nullptr);
  INT length = 0;
  const char* text = TakeNarrowText(true, &length);
  auto* copy = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
  TOLV_REQUIRE(copy != nullptr);
  std::memcpy(copy, text, static_cast<std::size_t>(length) + 1);
  *out = copy;
  IsValid();
  return *this;
}

DataStream& DataStream::ReadTextRef(const char** out) {
  IsValid();
  TOLV_REQUIRE(out != nullptr);
  INT length = 0;
  *out = TakeNarrowText(false, &length);
  IsValid();
  return *this;
}

DataStream& DataStream::ReadWideRef(const WCHAR** out) {
  IsValid();
  TOLV_REQUIRE(out != nullptr);
  INT units = 0;
  *out = reinterpret_cast<const WCHAR*>(TakeWideText(&units));
  IsValid();
  return *this;
}

DataStream& DataStream::ReadTextPtr(char** out) {
  IsValid();
  TOLV_REQUIRE(out != nullptr);
  INT length = 0;
  // The empty text is a constant: callers must not write through it.
  *out = const_cast<char*>(TakeNarrowText(false, &length));
  IsValid();
  return *this;
}

DataStream& DataStream::GetReadPointer(BYTE** out) {
  IsValid();
  TOLV_REQUIRE(out != nullptr);
  *out = m_pData == nullptr ? nullptr : m_pData + m_iPos;
  IsValid();
  return *this;
}

DataStream& DataStream::ReadString(TolvString& text) {
  TOLV_REQUIRE(text.IsValid());
  text.Assign(nullptr);
  TOLV_REQUIRE(text.IsValid() && text.m_nCount == 0);
  WCHAR* copy = nullptr;
  ReadWideCopy(&copy);
  if (copy != nullptr) {
    text.Append(copy, -1);
    std::free(copy);
  }
  return *this;
}
