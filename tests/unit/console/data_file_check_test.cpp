// check-settings' verdict on the agent's data file: the agent's own parser
// over the file's bytes, and what each way of failing makes every query
// return, named with the line at fault.
#include <gtest/gtest.h>

#include <string>

#include "console/data_file_check.h"
#include "console/settings_check.h"

namespace gwconsole {
namespace {

// Fills in just the path and what the parser finds. The read result keeps its default, so a fact
// built here stands for a file whose bytes were read, whether or not they parse.
DataFileFacts Read(const std::string& bytes) {
  DataFileFacts facts;
  facts.m_sPath = L"C:\\Tolv\\sample-directory.txt";
  ParseDataFile(bytes, facts);
  return facts;
}

// The parser is not run here, so the verdict has to come from the result code alone. The path is
// set to keep these cases apart from the one with no path at all.
DataFileFacts FailedRead(std::uint32_t result, const char* systemText = "") {
  DataFileFacts facts;
  facts.m_sPath = L"C:\\Tolv\\sample-directory.txt";
  facts.m_nReadResult = result;
  facts.m_sReadText = systemText;
  return facts;
}

TEST(DataFileCheck, EachWayTheFileFailsNamesTheCodeEveryQueryReturns) {
  const struct {
    const char* name;
    DataFileFacts facts;
    const char* problem;  // "" when it reads
    std::uint32_t result;
    const char* says;
  } cases[] = {
      {"a good file with a BOM and CR LF", Read("\xEF\xBB\xBF# x\r\ndepartment|A\r\npc|p1|A\r\nrecipient|r|g\r\n"),
       "", 0, "reads: 1 department, 1 PC, 0 IP ranges, 1 recipient"},
      {"an empty file", Read(""), "", 0, "reads: 0 departments, 0 PCs, 0 IP ranges, 0 recipients"},
      {"missing", FailedRead(0x80070002), "missing", 0x80070002,
       "missing, so every query of the agent fails with 80070002 (the data file is missing)"},
      {"its folder missing", FailedRead(0x80070003), "missing", 0x80070003,
       "80070003 (the data file's folder is missing)"},
      {"no path at all", DataFileFacts{}, "missing", 0x80070002, "no path for it"},
      {"over 16 MiB", FailedRead(0x800700DF), "too large", 0x800700DF, "over 16 MiB, so every query"},
      {"access denied", FailedRead(0x80070005), "unreadable", 0x80070005,
       "cannot be read, so every query of the agent fails with 80070005 (the data file may not be read"},
      {"another read error", FailedRead(0x80070020, "The file is in use."), "unreadable", 0x80070020,
       "cannot be read (The file is in use.), so every query of the agent fails with 80070020"},
      {"a PC short of a field on line 3", Read("department|A\n\npc|x\n"), "malformed", 0x8007000D,
       "line 3: pc needs 2 fields, got 1 (the first bad line fails the whole file), so every query of the agent "
       "fails with 8007000d (the data file does not parse)"},
      {"garbage", Read(std::string("\x7f") + "ELF\x01\x02\x03\n"), "malformed", 0x8007000D, "line 1: unknown record"},
      {"a PC before its department", Read("pc|p|A\ndepartment|A\n"), "malformed", 0x8007000D,
       "line 1: PC in a department not listed before it"},
      {"a range number too large on line 2", Read("department|A\nrange|1|2|n|4294967296\n"), "malformed",
       0x8007000D, "line 2: range number is not a 32-bit integer"},
      {"bad UTF-8", Read("department|\xC3\x28\n"), "malformed", 0x8007000D, "line 1: invalid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DataFileVerdict verdict = JudgeDataFile(c.facts);
    EXPECT_EQ(verdict.m_sProblem, c.problem);
    // The problem column decides three checks: an empty string means no problem word, working
    // queries and, below, exit code 0.
    EXPECT_EQ(verdict.m_bQueriesWork, *c.problem == '\0');
    EXPECT_EQ(verdict.m_nQueryResult, c.result);
    EXPECT_NE(verdict.m_sText.find(c.says), std::string::npos) << verdict.m_sText;
    SettingsFacts settings;
    settings.m_dataFile = c.facts;
    // The other settings stay unset, so an unset ShowGWComms or DirectoryFile must not change the
    // exit code by itself. Every way the data file fails gives the same code, 12.
    EXPECT_EQ(SettingsCheckExitCode(settings), *c.problem == '\0' ? 0 : 12);
  }
}

TEST(DataFileCheck, TheReportNamesTheFileWhereItsNameCameFromAndTheLineInJson) {
  SettingsFacts facts;
  facts.m_dataFile = Read("department|A\npc|x\n");
  // Set after Read, whose result replaces the whole data file part, origin included.
  facts.m_dataFile.m_eOrigin = DataFileOrigin::kBesideAgent;
  facts.m_dataFile.m_sAgentPath = L"C:\\Tolv\\TolvGatewayAgent.dll";
  const std::vector<std::string> text = DescribeSettings(facts, false);
  ASSERT_EQ(text.size(), 9u);
  EXPECT_EQ(text[6], "The agent's data file C:\\Tolv\\sample-directory.txt");
  EXPECT_EQ(text[7], "  beside the agent registered for this build, C:\\Tolv\\TolvGatewayAgent.dll");
  EXPECT_EQ(text[8].rfind("  line 2: pc needs 2 fields", 0), 0u) << text[8];

  const std::vector<std::string> json = DescribeSettings(facts, true);
  ASSERT_EQ(json.size(), 3u);
  // rfind with position 0 tests for a prefix. Four backslashes in the literal are two in the JSON,
  // which stand for one in the path.
  EXPECT_EQ(json[2].rfind("{\"dataFile\":\"C:\\\\Tolv\\\\sample-directory.txt\",\"from\":\"beside the agent", 0), 0u)
      << json[2];
  EXPECT_NE(json[2].find(",\"queriesWork\":false,\"problem\":\"malformed\",\"line\":2,\"hresult\":\"8007000d\","),
            std::string::npos)
      << json[2];

  facts.m_dataFile = Read("department|A\n");
  facts.m_dataFile.m_eOrigin = DataFileOrigin::kSetting;
  const std::vector<std::string> good = DescribeSettings(facts, true);
  // A file that parses keeps the keys problem, line and hresult with null in them, so a reader of
  // the JSON finds the same keys in both outcomes.
  EXPECT_NE(good[2].find("\"from\":\"named by DirectoryFile\",\"queriesWork\":true,\"problem\":null,\"line\":null,"
                         "\"hresult\":null,"),
            std::string::npos)
      << good[2];
}

}  // namespace
}  // namespace gwconsole
