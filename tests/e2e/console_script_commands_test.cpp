// The script's command table, as --help prints it, against what Execute
// takes: every listed verb reaches its handler, and a verb that is not listed
// is refused before any handler sees it. No process is started: each command
// fails or does nothing here, but not as an unknown one.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/console_script.h"
#include "console/gw_console.h"

namespace gwconsole {
namespace {

class ScriptWithoutProcess : public ::testing::Test {
 protected:
  // The output lines of one script line.
  std::vector<std::string> Run(const std::string& line) {
    std::vector<std::string> lines;
    ConsoleScript script(m_console, [&lines](const std::string& each) { lines.push_back(each); }, false, 0);
    script.Execute(line);
    return lines;
  }
  GatewayConsole m_console{L"script-table"};
};

bool Mentions(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST_F(ScriptWithoutProcess, EveryListedCommandHasAHandler) {
  std::set<std::string> verbs;
  for (const ScriptCommand& command : ScriptCommands()) {
    SCOPED_TRACE(command.m_sVerb);
    EXPECT_TRUE(verbs.insert(command.m_sVerb).second) << "listed twice";
    EXPECT_STRNE(command.m_sSummary, "");
    const std::vector<std::string> lines = Run(command.m_sVerb);
    EXPECT_FALSE(Mentions(lines, "unknown command"));
    EXPECT_FALSE(Mentions(lines, "without a handler"));
  }
}

TEST_F(ScriptWithoutProcess, CommandsNotListedAreRefusedByName) {
  for (const char* verb : {"frobnicate", "Raw", "browse", "wait", "check-agent", "--help"}) {
    SCOPED_TRACE(verb);
    EXPECT_EQ(Run(verb), std::vector<std::string>{std::string("error: unknown command: ") + verb});
  }
}

}  // namespace
}  // namespace gwconsole
