// The script's command table, as --help prints it, against what Execute
// takes: every listed verb reaches its handler, and a verb that is not listed
// is refused before any handler sees it. No process is started: each command
// fails or does nothing here, but not as an unknown one.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/console_script.h"
#include "console/gw_console.h"

namespace gwconsole {
namespace {

class ScriptWithoutProcess : public ::testing::Test {
 protected:
  // What the check finds wrong with one script line.
  std::optional<std::string> Check(const std::string& line) {
    ConsoleScript script(m_console, [this](const std::string& each) { m_vOutput.push_back(each); },
                         [this](const std::string& each) { m_vOutput.push_back(each); }, ScriptOptions{});
    return script.Check(line);
  }
  GatewayConsole m_console{L"script-table"};
  std::vector<std::string> m_vOutput;  // a check writes nothing
};

TEST_F(ScriptWithoutProcess, EveryListedCommandHasAHandler) {
  std::set<std::string> verbs;
  for (const ScriptCommand& command : ScriptCommands()) {
    SCOPED_TRACE(command.m_sVerb);
    EXPECT_TRUE(verbs.insert(command.m_sVerb).second) << "listed twice";
    EXPECT_STRNE(command.m_sSummary, "");
    const std::string error = Check(command.m_sVerb).value_or("");
    EXPECT_EQ(error.find("unknown command"), std::string::npos);
    EXPECT_EQ(error.find("without a handler"), std::string::npos);
  }
  EXPECT_TRUE(m_vOutput.empty());
}

TEST_F(ScriptWithoutProcess, CommandsNotListedAreRefusedByName) {
  for (const char* verb : {"frobnicate", "Raw", "browse", "wait", "check-agent", "--help"}) {
    SCOPED_TRACE(verb);
    EXPECT_EQ(Check(verb), std::string("unknown command: ") + verb);
  }
}

// Each number is held to the width of the field it goes into, never cut.
TEST_F(ScriptWithoutProcess, NumbersOutsideTheirFieldAreErrors) {
  const struct {
    const char* line;
    const char* error;  // empty: accepted
  } cases[] = {
      {"raw 4294967295 00", ""},
      {"raw 4294967296 00", "bad number: 4294967296 (wants 32 bits"},
      {"raw -1 00", ""},
      {"empty 99999999999", "bad number: 99999999999"},
      {"burst 2 0x100000000", "bad number: 0x100000000"},
      {"menu 65535", ""},
      {"menu 65536", "bad number: 65536 (wants 16 bits"},
      {"wait-replies 1 4294967296", "bad number: 4294967296"},
      {"browse-pcs value=18446744073709551615", ""},
      {"browse-pcs value=18446744073709551616", "bad number: value=18446744073709551616 (wants 64 bits"},
      {"browse-pcs code=4294967296", "bad number: code=4294967296 (wants 32 bits"},
      {"ip-ranges echo=-2147483649", "bad number: echo=-2147483649"},
      {"recipients number=0x1FFFFFFFF", "bad number: number=0x1FFFFFFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto error = Check(c.line);
    if (*c.error == '\0') {
      EXPECT_EQ(error, std::nullopt);
    } else {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->rfind(c.error, 0), 0u) << *error;
    }
  }
  EXPECT_TRUE(m_vOutput.empty());
}

}  // namespace
}  // namespace gwconsole
