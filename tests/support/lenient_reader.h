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
  explicit LenientReader(const std::vector<std::uint8_t>& bytes) : m_rBytes(bytes) {}

  std::vector<std::uint8_t> Text() {
    std::vector<std::uint8_t> text;
    while (m_nPos < m_rBytes.size() && m_rBytes[m_nPos] != 0) text.push_back(m_rBytes[m_nPos++]);
    if (m_nPos < m_rBytes.size()) ++m_nPos;  // past the terminator
    return text;
  }
  void SkipText() {
    while (m_nPos < m_rBytes.size() && m_rBytes[m_nPos] != 0) ++m_nPos;
    if (m_nPos < m_rBytes.size()) ++m_nPos;
  }
  std::uint64_t Number(std::size_t width) {
    if (m_rBytes.size() - m_nPos < width) {
      m_nPos = m_rBytes.size();
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{m_rBytes[m_nPos + i]} << (8 * i);
    m_nPos += width;
    return value;
  }

 private:
  const std::vector<std::uint8_t>& m_rBytes;
  std::size_t m_nPos = 0;
};
