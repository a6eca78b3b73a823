// The parts of the console peer's codec that need the platform: texts in
// the system's own ANSI code page, and the log-line reading that lives with
// the console's windows. The plain C++ rest runs everywhere, in
// tests/unit/console/console_codec_test.cpp.
#include <gtest/gtest.h>

#include <optional>

#include "console/gw_console.h"
#include "console/wire_codec.h"
#include "tests/support/wide_text.h"

namespace gwconsole {
namespace {

TEST(ConsoleRequests, TextsAreInTheSystemsAnsiCodePage) {
  if (GetACP() == 1252) {
    WireWriter ansi;
    ansi.Text(L"\u00E9\u4E2D");  // e-acute exists in 1252, the CJK character does not
    EXPECT_EQ(ToHex(ansi.Data()), "E93F00");
  }
}

TEST(ConsoleReplies, CommandBeingHandledIsReadFromItsLogLine) {
  struct Case {
    const wchar_t* line;
    std::optional<std::int32_t> number;
  };
  const Case cases[] = {
      {L"7: Got command for server UNKNOWN (3)", 3},
      {L"12: Got command for server eGWBrowsePCs (1)", 1},
      {L"9: Got command for server UNKNOWN (-1)", -1},
      {L"9: Got command for server UNKNOWN (2147483647)", 2147483647},
      {L"7: Received command 3 data size 1", std::nullopt},
      {L"Got command for server UNKNOWN (3)", std::nullopt},  // not a numbered line
      {L"7: Got command for server UNKNOWN ()", std::nullopt},
      {L"7: Got command for server UNKNOWN (3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Printable(c.line));
    EXPECT_EQ(ParseGotCommandLine(c.line), c.number);
  }
}

}  // namespace
}  // namespace gwconsole
