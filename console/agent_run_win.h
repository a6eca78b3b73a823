// check-agent's run: each of the three query objects created as the process
// creates it (by ProgID, CLSCTX_ALL, in the multithreaded apartment) and one
// call made on it, so that an agent that is registered but fails (its data
// file, its DLL) shows its HRESULT here rather than as a failure reply.
// The agent is loaded into gwconsole itself, so only the build of
// gwconsole's own bitness can be run.
#pragma once

#include <vector>

#include "console/agent_results.h"

namespace gwconsole {

// Execute on each query, the browse asked for its departments (text 1
// "departments", what the sample agent needs). Joins the multithreaded
// apartment for the run and leaves it again.
std::vector<QueryRun> RunAgentQueries();

}  // namespace gwconsole
