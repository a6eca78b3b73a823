// A payload read as the process's handlers read a request: a text runs to
// its 0 byte or to the end of the data, and a number cut short reads 0 and
// uses up the rest. Our own code, not the stream layer, so that the tests
// and the fuzz model do not share the faults of what they check. Replies
// are read strictly, with gwconsole::WireReader (console/wire_codec.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class LenientReader {
 public:
  explicit LenientReader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}

  std::vector<std::uint8_t> Text() {
    std::vector<std::uint8_t> text;
    while (m_iPos < m_bytes.size() && m_bytes[m_iPos] != 0) text.push_back(m_bytes[m_iPos++]);
    if (m_iPos < m_bytes.size()) ++m_iPos;  // past the terminator
    return text;
  }
  void SkipText() {
    while (m_iPos < m_bytes.size() && m_bytes[m_iPos] != 0) ++m_iPos;
    if (m_iPos < m_bytes.size()) ++m_iPos;
  }
  std::uint64_t Number(std::size_t width) {
    if (m_bytes.size() - m_iPos < width) {
      m_iPos = m_bytes.size();
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{m_bytes[m_iPos + i]} << (8 * i);
    m_iPos += width;
    return value;
  }

 private:
  const std::vector<std::uint8_t>& m_bytes;
  std::size_t m_iPos = 0;
};
