// The real TolvGWComms.exe with the ANSI code page 65001 (UTF-8), which
// Wine gives a process whose LC_ALL names a locale without an ANSI code page
// of its own. Every text of every command then travels as UTF-8, both ways:
// the requests are built here byte by byte and the replies compared byte
// by byte, so nothing of this test's own code page takes part.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/gw_commands.h"
#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"

namespace gwconsole {
namespace {

using e2e::kTimeoutMs;
using e2e::UniqueServerName;

using Bytes = std::vector<std::uint8_t>;

// A payload built field by field in the wire format: texts as their bytes
// and a 0 byte, numbers little-endian.
class Payload {
 public:
  Payload& Text(const std::string& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    m_bytes.push_back(0);
    return *this;
  }
  Payload& U32(std::uint32_t value) { return Number(value, 4); }
  Payload& U64(std::uint64_t value) { return Number(value, 8); }
  const Bytes& Get() const { return m_bytes; }

 private:
  Payload& Number(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  Bytes m_bytes;
};

// The sample departments (agent/sample-directory.txt) in UTF-8: every one
// arrives whole, the surrogate pair as one four-byte character.
const std::string kAllDepartmentsUtf8 =
    "Sales\nWholesale\nEngineering\nCaf\xC3\xA9 S\xC3\xBC" "d\nDzia\xC5\x82 \xC5\x81\xC4\x85" "czno\xC5\x9B" "ci\n"
    "\xD0\x9E\xD1\x82\xD0\xB4\xD0\xB5\xD0\xBB \xD0\xBA\xD0\xB0\xD0\xB4\xD1\x80\xD0\xBE\xD0\xB2\n"
    "\xE9\x96\x8B\xE7\x99\xBA\xE9\x83\xA8\nNotation \xF0\x9D\x84\x9E\n";

class Utf8CodePageE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The run gives this test binary, and so the process it starts, LC_ALL
    // of a locale whose ANSI code page is UTF-8 (see CMakeLists.txt).
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "this test is meant to run with LC_ALL=hi_IN.UTF-8";
    // Inherited by the process: its agent reads the checkout's sample data.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TOLV_AGENT_DIRECTORY_FILE",
                                        WindowsPathFromBuildPath(TOLV_SAMPLE_DIRECTORY).c_str()));
    ASSERT_EQ(m_console.CreateCloseMutex(), 0u);
    ASSERT_TRUE(m_console.Start(WindowsPathFromBuildPath(TOLV_GWCOMMS_EXE)));
    ASSERT_NE(m_console.WaitForWindow(kTimeoutMs), nullptr);
  }
  void TearDown() override {
    if (m_console.ReleaseCloseMutex()) {
      EXPECT_TRUE(m_console.WaitForExit(kTimeoutMs).has_value());
    }
  }

  const ConsoleReply* Answer(std::uint32_t number, const Bytes& payload) {
    const std::size_t before = m_console.Replies().size();
    EXPECT_EQ(m_console.SendCommand(number, payload), 1);
    if (!m_console.WaitForReplies(before + 1, kTimeoutMs)) {
      ADD_FAILURE() << "no reply to command " << number;
      return nullptr;
    }
    return &m_console.Replies()[before];
  }

  bool Logged(const std::wstring& message) {
    for (const std::wstring& line : e2e::LogOf(m_console)) {
      const std::size_t colon = line.find(L": ");
      if (colon != std::wstring::npos && line.compare(colon + 2, std::wstring::npos, message) == 0) return true;
    }
    return false;
  }

  GatewayConsole m_console{UniqueServerName("utf8cp")};
};

std::string Hex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    out += ' ';
  }
  return out;
}

#define EXPECT_BYTES(actual, expected) EXPECT_EQ(Hex(actual), Hex(expected))

TEST_F(Utf8CodePageE2E, AgentTextsArriveAsUtf8) {
  const ConsoleReply* reply = Answer(kBrowseDepartments, Payload()
                                                             .Text("departments")
                                                             .Text("")
                                                             .Text("")
                                                             .Text("")
                                                             .U64(7)
                                                             .U32(40)
                                                             .U32(0xD1)
                                                             .U32(0)
                                                             .Text("")
                                                             .Get());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->m_nCode, 40u);
  EXPECT_BYTES(reply->m_vPayload,
               Payload().Text("departments").U64(7).U32(0xD1).Text(kAllDepartmentsUtf8).Text("").Get());
}

// Every request text reaches the agent as the characters it encodes, and
// comes back in the same bytes; an ill-formed byte reads as U+FFFD, which
// goes back as its three bytes. The log shows the characters too.
TEST_F(Utf8CodePageE2E, RequestTextsTravelBothWays) {
  const std::string zurich = "Z\xC3\xBCrich";
  const std::string cjk = "\xE4\xB8\xAD\xE6\x96\x87";
  const std::string clef = "\xF0\x9D\x84\x9E";
  const std::string partial = "\xC3\xB6l";
  const ConsoleReply* reply = Answer(kBrowsePCs, Payload()
                                                     .Text(zurich)
                                                     .Text(cjk)
                                                     .Text(clef + "\xFF")
                                                     .Text("echo \xC3\xA9")
                                                     .U64(9)
                                                     .U32(41)
                                                     .U32(0xD2)
                                                     .U32(0x800)
                                                     .Text(partial)
                                                     .Get());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->m_nCode, 41u);
  const std::string echo = "text1=[" + zurich + "] text2=[" + cjk + "] text3=[" + clef +
                           "\xEF\xBF\xBD] text4=[echo \xC3\xA9] number=256 flags=0x800 name=(unset) partial=[" +
                           partial + "]\n";
  EXPECT_BYTES(reply->m_vPayload, Payload().Text(zurich).U64(9).U32(0xD2).Text(echo).Text(partial).Get());
  EXPECT_TRUE(Logged(L"DoBrowse flags 800, partial name [\u00F6l], objData d2"));

  // IP ranges: text 1 and text 5 come back as sent, the range names of the
  // data file as UTF-8.
  const std::string text5 = "\xE2\x82\xAC five";
  const ConsoleReply* ranges = Answer(
      kGetIPRanges,
      Payload().Text(zurich).Text("").Text("").Text("").U64(3).U32(42).U32(0x55).U32(0).Text(text5).Get());
  ASSERT_NE(ranges, nullptr);
  EXPECT_EQ(ranges->m_nCode, 42u);
  const std::string list =
      "10.0.0.1|10.0.0.9|Lab|3\n192.168.1.1|192.168.1.50|Office|7\n172.16.0.1|172.16.0.254|Warehouse|12\n"
      "10.20.0.1|10.20.0.99|\xD0\xA1\xD0\xBA\xD0\xBB\xD0\xB0\xD0\xB4|-4\n";
  EXPECT_BYTES(ranges->m_vPayload, Payload().Text(zurich).U64(3).U32(0x55).Text(list).Text(text5).Get());
}

}  // namespace
}  // namespace gwconsole
