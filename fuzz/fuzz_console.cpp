// The console peer's readers on arbitrary bytes: its script reader (a line's
// words, numbers and hex bytes, as anyone may write a script) and its reply
// decoder (what the other side sent).
//
// The first byte chooses: bit 0 a script line or a reply payload, bit 1 the
// ANSI code page (Windows-1252 or UTF-8). The rest is the line or the
// payload, in a heap block of exactly its size.
//
// Beyond the sanitizers, what each reader takes must come back: words quoted
// again split into the same words, a number written in hex again reads the
// same, hex bytes written again read the same; and under Windows-1252, where
// every byte but 0 is a character and back, a decoded reply encoded again is
// the payload byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/gw_commands.h"
#include "console/script_reader.h"
#include "console/wire_codec.h"
#include "platform/win32.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "FINDING: %s\n", what);
  std::abort();
}

#define CONSOLE_CHECK(condition)                       \
  do {                                                 \
    if (!(condition)) Finding(#condition " failed"); \
  } while (0)

std::string Quoted(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

void ReadScriptLine(const std::string& line) {
  const auto words = gwconsole::SplitScriptLine(line);
  if (!words) return;
  std::string again;
  for (const std::string& word : *words) {
    if (!again.empty()) again.push_back(' ');
    again += Quoted(word);
    if (const auto number = gwconsole::ParseScriptNumber(word)) {
      char hex[24];
      std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(*number));
      CONSOLE_CHECK(gwconsole::ParseScriptNumber(hex) == number);
    }
    std::vector<std::uint8_t> bytes;
    if (gwconsole::FromHex(word, bytes)) {
      std::vector<std::uint8_t> back;
      CONSOLE_CHECK(gwconsole::FromHex(gwconsole::ToHex(bytes), back) && back == bytes);
    }
  }
  const auto split = gwconsole::SplitScriptLine(again);
  CONSOLE_CHECK(split.has_value() && *split == *words);
}

void DecodeReply(const std::vector<std::uint8_t>& payload, bool exact) {
  if (const auto browse = gwconsole::DecodeBrowseReply(payload)) {
    gwconsole::WireWriter writer;
    writer.Text(browse->m_sText1).U64(browse->m_nValue).U32(browse->m_nObjData);
    if (browse->m_bHasResult) writer.Text(browse->m_sResult).Text(browse->m_sPartialName);
    if (exact) CONSOLE_CHECK(writer.Data() == payload);
  }
  if (const auto ranges = gwconsole::DecodeIPRangesReply(payload)) {
    gwconsole::WireWriter writer;
    writer.Text(ranges->m_sText1).U64(ranges->m_nValue).U32(ranges->m_nEcho);
    writer.Text(ranges->m_sRangeList).Text(ranges->m_sText5);
    if (exact) CONSOLE_CHECK(writer.Data() == payload);
    if (ranges->m_bRowsWellFormed) {
      std::size_t lines = 0;
      for (auto c : ranges->m_sRangeList) lines += c == TOLV_W('\n') ? 1 : 0;
      CONSOLE_CHECK(lines == ranges->m_vRanges.size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const bool utf8 = (choice & 2) != 0;
  TolvSetHostAnsiCodePage(utf8 ? CP_UTF8 : 1252);
  // Exactly the input's size, so that a read past its end is reported.
  std::vector<std::uint8_t> rest(data + 1, data + size);
  if ((choice & 1) == 0) {
    ReadScriptLine(std::string(rest.begin(), rest.end()));
  } else {
    DecodeReply(rest, !utf8);
  }
  return 0;
}
