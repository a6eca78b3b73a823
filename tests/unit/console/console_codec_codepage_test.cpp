// The console's texts under each ANSI code page it may meet: Windows-1252 and
// UTF-8 ("Unicode UTF-8 for worldwide language support", or an
// activeCodePage manifest). The host's conversions refuse a default
// character for UTF-8 as Windows does, which Wine does not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/gw_commands.h"
#include "console/wire_codec.h"
#include "platform/win32.h"

namespace gwconsole {
namespace {

class AnsiCodePage : public testing::TestWithParam<UINT> {
 protected:
  void SetUp() override { ASSERT_TRUE(TolvSetHostAnsiCodePage(GetParam())); }
  void TearDown() override { TolvSetHostAnsiCodePage(1252); }
};

struct TextCase {
  const char* name;
  WideString text;
  std::string in1252;
  std::string inUtf8;
};

const std::vector<TextCase>& TextCases() {
  static const std::vector<TextCase> cases = {
      {"ascii", TOLV_W("Engineering"), "Engineering", "Engineering"},
      {"latin", TOLV_W("Caf\u00e9 S\u00fcd"), "Caf\xe9 S\xfc" "d", "Caf\xc3\xa9 S\xc3\xbc" "d"},
      {"euro sign", TOLV_W("\u20ac5"), "\x80" "5", "\xe2\x82\xac" "5"},
      {"outside 1252", TOLV_W("\u4e2d\u6587"), "??", "\xe4\xb8\xad\xe6\x96\x87"},
      {"astral", TOLV_W("\U0001F600"), "??", "\xf0\x9f\x98\x80"},
  };
  return cases;
}

TEST_P(AnsiCodePage, TextsTravelAsTheCodePageWritesThem) {
  for (const TextCase& each : TextCases()) {
    SCOPED_TRACE(each.name);
    const std::string& expected = GetParam() == CP_UTF8 ? each.inUtf8 : each.in1252;
    EXPECT_EQ(ToAnsi(each.text), expected);

    WireWriter writer;
    writer.Text(each.text).U32(7);
    std::vector<std::uint8_t> wire(expected.begin(), expected.end());
    wire.push_back(0);
    wire.insert(wire.end(), {7, 0, 0, 0});
    EXPECT_EQ(writer.Data(), wire);

    // Back again: whole for UTF-8, and for 1252 wherever it has the character.
    WireReader reader(wire);
    WideString back;
    ASSERT_TRUE(reader.Text(back));
    if (GetParam() == CP_UTF8 || expected.find('?') == std::string::npos) {
      EXPECT_EQ(back, each.text);
    }
  }
}

TEST_P(AnsiCodePage, ARequestCarriesItsTextsInTheCodePage) {
  BrowseRequest request;
  request.m_sText1 = TOLV_W("pcs");
  request.m_sText2 = TOLV_W("Caf\u00e9");
  request.m_sPartialName = TOLV_W("\u4e2d");
  const std::vector<std::uint8_t> payload = BuildBrowseRequest(request);
  const std::string texts(payload.begin(), payload.end());
  if (GetParam() == CP_UTF8) {
    EXPECT_NE(texts.find(std::string("Caf\xc3\xa9", 6) + '\0'), std::string::npos);
    EXPECT_NE(texts.find(std::string("\xe4\xb8\xad", 3) + '\0'), std::string::npos);
  } else {
    EXPECT_NE(texts.find(std::string("Caf\xe9", 4) + '\0'), std::string::npos);
    EXPECT_NE(texts.find(std::string("?", 1) + '\0'), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Console, AnsiCodePage, testing::Values(1252u, static_cast<UINT>(CP_UTF8)),
                         [](const testing::TestParamInfo<UINT>& page) {
                           return page.param == CP_UTF8 ? std::string("Utf8") : std::string("Windows1252");
                         });

}  // namespace
}  // namespace gwconsole
