/*
 * Encodes and decodes payload fields, and converts bytes to and from hex. WireWriter's methods
 * append to one vector and return the writer, so chained calls lay the fields out in call order.
 * WireReader checks what remains before it moves m_iPos, and the first failure clears m_bGood,
 * which later reads test first. Text on both sides is AnsiText plus a conversion by ToAnsi or
 * FromAnsi.
 */
#include "console/wire_codec.h"

#include <cstring>

#include "platform/win32.h"

namespace gwconsole {

std::string ToAnsi(WideStringView text) {
  if (text.empty()) return {};
  const int inLength = static_cast<int>(text.size());
  // UTF-8 has every character, and Windows refuses a default character for
  // it (Wine takes one): with a UTF-8 ANSI code page, pass none.
  const char* defaultChar = GetACP() == CP_UTF8 ? nullptr : "?";
  // The first call only measures. With an explicit input length no terminator is counted, so
  // AnsiText can add its own.
  const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), inLength, nullptr, 0, defaultChar, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), inLength, out.data(), needed, defaultChar, nullptr);
  return out;
}

WideString FromAnsi(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int inLength = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(CP_ACP, 0, bytes.data(), inLength, nullptr, 0);
  if (needed <= 0) return {};
  WideString out(static_cast<std::size_t>(needed), TOLV_W('\0'));
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), inLength, out.data(), needed);
  return out;
}

WireWriter& WireWriter::Text(WideStringView text) {
  const std::size_t nul = text.find(TOLV_W('\0'));
  if (nul != WideStringView::npos) text = text.substr(0, nul);
  return AnsiText(ToAnsi(text));
}

WireWriter& WireWriter::AnsiText(std::string_view bytes) {
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  Bytes(bytes.data(), bytes.size());
  m_vData.push_back(0);
  return *this;
}

WireWriter& WireWriter::U32(std::uint32_t value) {
  // Lowest byte first, whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) m_vData.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return *this;
}

WireWriter& WireWriter::U64(std::uint64_t value) {
  for (int i = 0; i < 8; ++i) m_vData.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return *this;
}

WireWriter& WireWriter::Bytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  m_vData.insert(m_vData.end(), bytes, bytes + size);
  return *this;
}

// A null pointer counts as size 0, so the reads find nothing remaining and never touch it.
WireReader::WireReader(const std::uint8_t* data, std::size_t size) : m_pData(data), m_nSize(data ? size : 0) {}

WireReader::WireReader(const std::vector<std::uint8_t>& data) : WireReader(data.data(), data.size()) {}

bool WireReader::Take(void* out, std::size_t size) {
  // m_iPos only grows by amounts checked against Remaining(), so that subtraction cannot wrap.
  if (!m_bGood || Remaining() < size) {
    m_bGood = false;
    return false;
  }
  std::memcpy(out, m_pData + m_iPos, size);
  m_iPos += size;
  return true;
}

bool WireReader::AnsiText(std::string& out) {
  // Nothing left (an empty payload has no buffer at all): no terminator.
  if (!m_bGood || Remaining() == 0) {
    m_bGood = false;
    return false;
  }
  const void* nul = std::memchr(m_pData + m_iPos, 0, Remaining());
  if (nul == nullptr) {
    m_bGood = false;
    return false;
  }
  const std::size_t length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (m_pData + m_iPos));
  out.assign(reinterpret_cast<const char*>(m_pData + m_iPos), length);
  // Steps over the 0 byte too: "AB" and its terminator at position 0 give length 2 and position 3.
  m_iPos += length + 1;
  return true;
}

bool WireReader::Text(WideString& out) {
  std::string bytes;
  if (!AnsiText(bytes)) return false;
  out = FromAnsi(bytes);
  return true;
}

bool WireReader::U32(std::uint32_t& out) {
  std::uint8_t bytes[4];
  if (!Take(bytes, sizeof bytes)) return false;
  out = 0;
  // Starts from the highest byte: 04 03 02 01 becomes 0x01020304 again.
  for (int i = 3; i >= 0; --i) out = (out << 8) | bytes[i];
  return true;
}

bool WireReader::U64(std::uint64_t& out) {
  std::uint8_t bytes[8];
  if (!Take(bytes, sizeof bytes)) return false;
  out = 0;
  for (int i = 7; i >= 0; --i) out = (out << 8) | bytes[i];
  return true;
}

std::string ToHex(const std::uint8_t* data, std::size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0F]);
  }
  return out;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Pairs gather in a local vector, so `out` is untouched on failure. `high` holds the first digit
// of an open pair, or -1 between pairs: "4A 0f" gives two bytes, "4 A" fails.
bool FromHex(std::string_view hex, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> bytes;
  int high = -1;
  for (char c : hex) {
    if (c == ' ' || c == '\t') {
      if (high >= 0) return false;  // a blank inside a pair
      continue;
    }
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) return false;
  out = std::move(bytes);
  return true;
}

}  // namespace gwconsole
