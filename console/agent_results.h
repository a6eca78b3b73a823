// What the gateway agent's HRESULTs mean to an operator: the codes the
// process logs when it cannot create a query object, and the sample agent's
// own codes. check-settings and check-agent print a code with its meaning
// from here; INSTALL.txt lists the same codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gwconsole {

// "8007000d", as the process's log writes an HRESULT.
std::string HresultText(std::uint32_t result);

// The meaning of a code the process or the sample agent gives; empty for
// any other code.
std::string AgentResultMeaning(std::uint32_t result);

// "8007000d (the data file does not parse)", or the code with the system's
// text (`systemText`, may be empty) when it is not one of the agent's.
std::string DescribeAgentResult(std::uint32_t result, const std::string& systemText);

// check-agent's run of one query: its object created as the process creates
// it, and one call made on it (agent_run_win.h).
struct QueryRun {
  std::wstring m_sProgId;
  std::uint32_t m_nCreateResult = 0;           // the creation's HRESULT
  std::string m_sCall;                         // the call made, as the report names it
  std::optional<std::uint32_t> m_oCallResult;  // nullopt when the object was not created
  std::string m_sSystemText;                   // the system's text for the code that failed
};

// One line per query (readable or JSON), then what the run shows.
std::vector<std::string> DescribeQueryRuns(const std::vector<QueryRun>& runs, bool json, const std::string& build);

// 0 when every query was created and its call succeeded; 4 when one could
// not be created; 12 (kExitAgentQueriesFail) when one was, but its call failed.
int QueryRunsExitCode(const std::vector<QueryRun>& runs);

}  // namespace gwconsole
