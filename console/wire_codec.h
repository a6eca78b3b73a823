// The console's own reading and writing of the payload format.
//
// Numbers are little-endian (4 or 8 bytes); a text is its bytes in the
// system's ANSI code page followed by one 0 byte; there are no tags, counts
// or padding, so a reader must know the order of the fields.
//
// This is deliberately not the process's stream layer: a peer that shares the
// code under test agrees with its faults. The reader is strict and never ends
// the process: a number cut short or a text without its 0 byte makes the read
// fail and marks the reader bad, so a malformed reply becomes a test failure
// or a printed diagnosis instead of zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/wide_string.h"

namespace gwconsole {

// ANSI code page <-> UTF-16. Characters the code page lacks become "?".
std::string ToAnsi(WideStringView text);
WideString FromAnsi(std::string_view bytes);

class WireWriter {
 public:
  // The text in the ANSI code page and its 0 byte. A text holding a NUL
  // ends there on the wire, as any reader would see it.
  WireWriter& Text(WideStringView text);
  // Bytes taken as they are, then the 0 byte (for texts already encoded).
  WireWriter& AnsiText(std::string_view bytes);
  WireWriter& U32(std::uint32_t value);
  WireWriter& U64(std::uint64_t value);
  WireWriter& Bytes(const void* data, std::size_t size);

  const std::vector<std::uint8_t>& Data() const { return m_vData; }
  std::vector<std::uint8_t> Take() { return std::move(m_vData); }

 private:
  std::vector<std::uint8_t> m_vData;
};

class WireReader {
 public:
  WireReader(const std::uint8_t* data, std::size_t size);
  explicit WireReader(const std::vector<std::uint8_t>& data);

  // Each read either takes a whole field or fails, leaves the position and
  // the output alone, and marks the reader bad; after that every read fails.
  bool Text(WideString& out);
  bool AnsiText(std::string& out);
  bool U32(std::uint32_t& out);
  bool U64(std::uint64_t& out);

  bool Good() const { return m_bGood; }
  std::size_t Position() const { return m_iPos; }
  std::size_t Remaining() const { return m_nSize - m_iPos; }
  // True when every read succeeded and nothing is left over.
  bool Complete() const { return m_bGood && m_iPos == m_nSize; }

 private:
  bool Take(void* out, std::size_t size);

  const std::uint8_t* m_pData;
  std::size_t m_nSize;
  std::size_t m_iPos = 0;
  bool m_bGood = true;
};

// Upper-case hex, two digits a byte, no separators; "" for no bytes.
std::string ToHex(const std::uint8_t* data, std::size_t size);
inline std::string ToHex(const std::vector<std::uint8_t>& data) { return ToHex(data.data(), data.size()); }
// Hex digits in pairs; blanks between pairs are allowed. False on an odd
// number of digits or any other character.
bool FromHex(std::string_view hex, std::vector<std::uint8_t>& out);

}  // namespace gwconsole
