// The process apart from its entry: every part built in order, the start-up
// steps, the loop. Each program (TolvGWComms.exe and the bench's variants of
// it) has a wWinMain of its own that hands in what it swaps. Windows target only.
#pragma once

#include "gateway/query_factory.h"
#include "platform/win32.h"

// Runs the process for the server named by commandLine, its whole command
// line, and returns its exit code. `queries` creates the agent's query
// objects; it is made before the process joins COM and outlives its
// apartment, so it may create objects only while the run lasts, and one
// that keeps COM objects between commands holds a join of its own to
// release them in (ComQueryFactory).
int RunGatewayProcess(HINSTANCE instance, const WCHAR* commandLine, QueryFactory& queries);
