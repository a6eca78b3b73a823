#include "console/data_file_check.h"

#include "agent/directory_data.h"
#include "console/agent_results.h"
#include "console/json_text.h"

namespace gwconsole {

namespace {

constexpr std::uint32_t kFileNotFound = 0x80070002;
constexpr std::uint32_t kPathNotFound = 0x80070003;
constexpr std::uint32_t kFileTooLarge = 0x800700DF;

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void ParseDataFile(std::string_view bytes, DataFileFacts& facts) {
  const tolv_agent::ParseResult parsed = tolv_agent::ParseDirectory(bytes);
  facts.m_bParsed = parsed.m_bOk;
  facts.m_nErrorLine = parsed.m_nErrorLine;
  facts.m_sParseError = parsed.m_sError;
  facts.m_nDepartments = parsed.m_directory.m_vDepartments.size();
  facts.m_nPcs = parsed.m_directory.m_vPcs.size();
  facts.m_nRanges = parsed.m_directory.m_vRanges.size();
  facts.m_nRecipients = parsed.m_directory.m_vRecipients.size();
}

DataFileVerdict JudgeDataFile(const DataFileFacts& facts) {
  DataFileVerdict verdict;
  const auto failing = [&verdict](std::uint32_t result, const char* problem, const std::string& what) {
    verdict.m_nQueryResult = result;
    verdict.m_sProblem = problem;
    verdict.m_sText = what + ", so every query of the agent fails with " +
                      DescribeAgentResult(result, std::string());
    return verdict;
  };
  if (facts.m_sPath.empty()) return failing(kFileNotFound, "missing", "no path for it");
  if (facts.m_nReadResult == kFileNotFound || facts.m_nReadResult == kPathNotFound) {
    return failing(facts.m_nReadResult, "missing", "missing");
  }
  if (facts.m_nReadResult == kFileTooLarge) return failing(kFileTooLarge, "too large", "over 16 MiB");
  if (facts.m_nReadResult != 0) {
    verdict = failing(facts.m_nReadResult, "unreadable", "cannot be read");
    if (AgentResultMeaning(facts.m_nReadResult).empty() && !facts.m_sReadText.empty()) {
      verdict.m_sText = "cannot be read (" + facts.m_sReadText + "), so every query of the agent fails with " +
                        HresultText(facts.m_nReadResult);
    }
    return verdict;
  }
  if (!facts.m_bParsed) {
    const std::string where = facts.m_nErrorLine > 0 ? "line " + std::to_string(facts.m_nErrorLine) + ": " : "";
    return failing(kDataFileInvalid, "malformed",
                   where + facts.m_sParseError + " (the first bad line fails the whole file)");
  }
  verdict.m_bQueriesWork = true;
  verdict.m_sText = "reads: " + Count(facts.m_nDepartments, "department", "departments") + ", " +
                    Count(facts.m_nPcs, "PC", "PCs") + ", " + Count(facts.m_nRanges, "IP range", "IP ranges") +
                    ", " + Count(facts.m_nRecipients, "recipient", "recipients");
  return verdict;
}

std::string DescribeDataFileOrigin(const DataFileFacts& facts) {
  switch (facts.m_eOrigin) {
    case DataFileOrigin::kEnvironment:
      return "named by TOLV_AGENT_DIRECTORY_FILE in this environment";
    case DataFileOrigin::kSetting:
      return "named by DirectoryFile";
    case DataFileOrigin::kBesideAgent:
      return "beside the agent registered for this build, " + Utf8OfWide(facts.m_sAgentPath);
    case DataFileOrigin::kBesideConsole:
      return "beside gwconsole.exe: no agent is registered for this build (gwconsole check-agent says more)";
  }
  return {};
}

}  // namespace gwconsole
