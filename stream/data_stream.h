// DataStream: the byte buffer in which every command and reply travels.
//
// Wire contract. A payload is the bare concatenation of its values, with no
// tags, alignment or framing; every multi-byte value is little-endian. Each
// write appends at m_nLen: 8/16/32/64-bit values as 1/2/4/8 bytes (a 32-bit
// value is 4 bytes whatever the platform's long is); POINT and PairValue as
// two 32-bit values; RECT as top, left, right, bottom (top first); a
// WINDOWPLACEMENT as flags, showCmd, ptMaxPosition, ptMinPosition,
// rcNormalPosition (40 bytes, its length field not carried); a DataBlock as
// its three values, its byte count and that many bytes; a narrow text as its
// bytes and one zero byte; a UTF-16 text (and, in a plain DataStream, a
// TolvString) as its code units and one zero unit; another stream as its
// valid bytes with no count; a VARIANT as one variant record
// (stream/variant_record.h). Null texts are written as the empty text. Each
// read consumes from m_iPos and never looks at a byte at or beyond m_nLen: a
// number with fewer bytes left than it needs reads as zero and leaves the
// position at the end (a partial value is never delivered); structures are
// read field by field, so the fields that no longer fit read as zero; a text
// read at the end is the empty text and does not move; a narrow text missing
// its terminator runs to m_nLen for the in-place reads and ends the process
// for the copying ones; a variant record must lie wholly within the data. Any
// broken bookkeeping, negative count, null source or destination, write to a
// read-only stream or size past 2,147,483,647 ends the process with exit
// code -1 (TOLV_REQUIRE); no operation reports an error.
//
// Invariants (IsValid): m_iPos <= m_nLen <= m_nExt, and m_pData is null
// exactly when m_nExt is 0. An owning stream grows by exactly each write, so
// its m_nExt equals m_nLen; a wrapping stream is read-only over a caller's
// bytes that must outlive it.
//
// The order of the virtual operations is part of the contract: writes, then
// reads, then IsValid. On Windows DWORD and LONG are `unsigned long`/`long`,
// distinct from std::uint32_t/std::int32_t, so callers cast them to pick an
// overload.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fail_stop.h"
#include "platform/win32.h"

class TolvString;

struct DataBlock {
  std::uint32_t dwValue1, dwValue2, dwValue3;
  std::int32_t nCount;
  BYTE* pBytes;  // nCount bytes; ReadBlock hands out a malloc block the caller frees
};

// The pair structure: two 32-bit values, on the wire exactly as a POINT.
struct PairValue {
  std::int32_t m_nFirst;
  std::int32_t m_nSecond;
};

// Operand type of the 32-bit overload that carries a DataBlock's byte count.
enum class ByteCount : std::int32_t {};

class DataStream {
 public:
  DataStream();                          // owning, empty, no buffer
  DataStream(BYTE* buffer, INT length);  // wrapping `length` bytes, read-only
  ~DataStream();                         // not virtual: destroyed through its own type

  DataStream(const DataStream&) = delete;
  DataStream& operator=(const DataStream&) = delete;

  // Appends count bytes; count 0 looks at nothing (source may be null). A
  // source inside this stream's own buffer is taken before the buffer moves.
  void WriteBytes(const void* source, INT count);
  // Enlarges an owned buffer by exactly count bytes.
  void Grow(INT count);
  // Consumes count bytes, or yields count zero bytes and moves to the end
  // when fewer remain.
  void ReadBytes(void* destination, INT count);
  BYTE* GetData() const;
  INT GetLength() const;

  virtual DataStream& Write64(std::uint64_t value);
  virtual DataStream& Write8(std::uint8_t value);
  virtual DataStream& WriteBlock(const DataBlock& block);
  virtual DataStream& WritePlacement(const WINDOWPLACEMENT& placement);
  virtual DataStream& Write16(std::uint16_t value);
  virtual DataStream& Write32(float value);
  virtual DataStream& Write8(char value);
  virtual DataStream& Write32(std::uint32_t value);
  virtual DataStream& WriteStream(const DataStream& other);
  virtual DataStream& WriteString(const TolvString& text);
  virtual DataStream& WriteVariant(const VARIANT& variant);
  virtual DataStream& WriteWideText(const WCHAR* text);
  virtual DataStream& WritePoint(const POINT& point);
  virtual DataStream& WritePair(const PairValue& pair);
  virtual DataStream& WriteRect(const RECT& rect);
  virtual DataStream& Write16(std::int16_t value);
  virtual DataStream& Write32(std::int32_t value);
  virtual DataStream& WriteText(const char* text);
  virtual DataStream& Write8(std::int8_t value);
  virtual DataStream& Write32(ByteCount value);

  virtual DataStream& Read64(std::uint64_t& value);
  virtual DataStream& Read8(std::uint8_t& value);
  virtual DataStream& ReadBlock(DataBlock& block);
  virtual DataStream& ReadPlacement(WINDOWPLACEMENT& placement);
  virtual DataStream& Read16(std::uint16_t& value);
  virtual DataStream& Read32(float& value);
  virtual DataStream& Read8(char& value);
  virtual DataStream& Read32(std::uint32_t& value);
  virtual DataStream& ReadString(TolvString& text);
  virtual DataStream& ReadVariant(VARIANT& variant);
  virtual DataStream& ReadWideCopy(WCHAR** out);       // malloc copy; caller frees
  virtual DataStream& ReadTextCopy(char** out);        // malloc copy; caller frees
  virtual DataStream& ReadTextRef(const char** out);   // address in the buffer
  virtual DataStream& ReadWideRef(const WCHAR** out);  // address in the buffer; may be unaligned
  virtual DataStream& ReadTextPtr(char** out);         // address in the buffer
  virtual DataStream& GetReadPointer(BYTE** out);      // m_pData + m_iPos; does not move
  virtual DataStream& Read16(std::int16_t& value);
  virtual DataStream& ReadPoint(POINT& point);
  virtual DataStream& ReadPair(PairValue& pair);
  virtual DataStream& ReadRect(RECT& rect);
  virtual DataStream& Read32(std::int32_t& value);
  virtual DataStream& Read8(std::int8_t& value);
  virtual DataStream& Read32(ByteCount& value);

  // True when the invariants hold; otherwise the process ends (never false).
  virtual bool IsValid() const;

  INT m_iPos;
  INT m_nExt;
  INT m_nLen;
  BYTE m_bOwner;
  BYTE m_bReadOnly;
  BYTE* m_pData;

 protected:
  // Consumes the narrow text at the position: its address and length, the
  // constant empty text at the end of the data. Without a terminator it runs
  // to m_nLen, or ends the process when mustEnd. The caller checks the stream.
  const char* TakeNarrowText(bool mustEnd, INT* length);

 private:
  // The one place where writes extend the data.
  void AppendBytes(const void* source, INT count);
  // The one place where reads move the position: the address of count
  // unread bytes and the position moved past them, or null and the position
  // at the end when fewer remain.
  // count > 0.
  const BYTE* TakeBytes(std::int64_t count);
  std::uint32_t TakeU32();
  // A little-endian number of N bytes through TakeBytes, between checks.
  template <std::size_t N>
  std::uint64_t TakeLE();
  // Consumes the terminated UTF-16 text at the position (its start may be
  // unaligned); no whole zero unit before m_nLen ends the process.
  const BYTE* TakeWideText(INT* units);
};

// In the header: every operation checks on entry and before it returns, so
// the checks are inlined where the stream's type is known.
inline bool DataStream::IsValid() const {
  // A negative position would let a read reach before the buffer.
  TOLV_REQUIRE(m_iPos >= 0);
  TOLV_REQUIRE(m_iPos <= m_nLen);
  TOLV_REQUIRE(m_nLen <= m_nExt);
  TOLV_REQUIRE((m_pData == nullptr) == (m_nExt == 0));
  return true;
}
