// What the gateway agent's HRESULTs mean to an operator: the codes the
// process logs when it cannot create a query object, and the sample agent's
// own codes. check-settings and check-agent print a code with its meaning
// from here; INSTALL.txt lists the same codes.
#pragma once

#include <cstdint>
#include <string>

namespace gwconsole {

// "8007000d", as the process's log writes an HRESULT.
std::string HresultText(std::uint32_t result);

// The meaning of a code the process or the sample agent gives; empty for
// any other code.
std::string AgentResultMeaning(std::uint32_t result);

// "8007000d (the data file does not parse)", or the code with the system's
// text (`systemText`, may be empty) when it is not one of the agent's.
std::string DescribeAgentResult(std::uint32_t result, const std::string& systemText);

}  // namespace gwconsole
