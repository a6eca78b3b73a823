#include "console/agent_results.h"

#include "console/exit_codes.h"
#include "console/json_text.h"

namespace gwconsole {

namespace {

struct Meaning {
  std::uint32_t m_nCode;
  const char* m_sMeaning;
};

constexpr Meaning kMeanings[] = {
    {0x800401F3, "the ProgID is not registered: no agent of either bitness"},
    {0x80040154, "the class is not registered in this build's registry view, or its DLL cannot be loaded"},
    {0x80004002, "the class's ThreadingModel is neither Both nor Free"},
    {0x80004005, "a fail: switch in text 4"},
    {0x80070057, "text 1 neither departments nor pcs, or a range index outside the file"},
    {0x8000FFFF, "GetRange before Execute"},
    {0x80070002, "the data file is missing"},
    {0x80070003, "the data file's folder is missing"},
    {0x80070005, "the data file may not be read (access denied)"},
    {0x800700DF, "the data file is over 16 MiB"},
    {0x8007000D, "the data file does not parse"},
};

}  // namespace

std::string HresultText(std::uint32_t result) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kDigits[(result >> shift) & 0xFu]);
  return text;
}

std::string AgentResultMeaning(std::uint32_t result) {
  for (const Meaning& each : kMeanings) {
    if (each.m_nCode == result) return each.m_sMeaning;
  }
  return {};
}

std::string DescribeAgentResult(std::uint32_t result, const std::string& systemText) {
  std::string meaning = AgentResultMeaning(result);
  if (meaning.empty()) meaning = systemText;
  return meaning.empty() ? HresultText(result) : HresultText(result) + " (" + meaning + ")";
}

std::vector<std::string> DescribeQueryRuns(const std::vector<QueryRun>& runs, bool json, const std::string& build) {
  std::vector<std::string> lines;
  if (!json)
    lines.push_back("Each query run once here, as the " + build + " process runs it (creation and one call):");
  for (const QueryRun& run : runs) {
    const std::string progId = Utf8OfWide(run.m_sProgId);
    const bool created = run.m_oCallResult.has_value();
    const std::uint32_t failed = created ? *run.m_oCallResult : run.m_nCreateResult;
    const std::string meaning = DescribeAgentResult(failed, run.m_sSystemText);
    if (json) {
      std::string line = "{\"run\":" + JsonString(progId);
      line += std::string(",\"created\":") + (created ? "true" : "false");
      line += ",\"createResult\":" + JsonString(HresultText(run.m_nCreateResult));
      line += ",\"call\":" + (created ? JsonString(run.m_sCall) : std::string("null"));
      line += ",\"callResult\":" + (created ? JsonString(HresultText(*run.m_oCallResult)) : std::string("null"));
      line += std::string(",\"ok\":") + (created && (failed & 0x80000000u) == 0 ? "true" : "false");
      line += ",\"meaning\":" + JsonString(meaning) + "}";
      lines.push_back(line);
      continue;
    }
    std::string line = "  " + progId;
    if (!created) {
      line += ": not created: " + meaning;
    } else if ((failed & 0x80000000u) != 0) {
      line += ": created; " + run.m_sCall;
      line += " failed: " + meaning;
    } else {
      line += ": created; " + run.m_sCall;
      line += " succeeded (" + HresultText(failed) + ")";
    }
    lines.push_back(line);
  }
  return lines;
}

int QueryRunsExitCode(const std::vector<QueryRun>& runs) {
  int status = kExitOk;
  for (const QueryRun& run : runs) {
    if (!run.m_oCallResult) return kExitAgentUnusable;
    if ((*run.m_oCallResult & 0x80000000u) != 0) status = kExitAgentQueriesFail;
  }
  return status;
}

}  // namespace gwconsole
