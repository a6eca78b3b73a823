// A variant of the process's query creation for measuring the share of the
// agent end to end: every command's object is a stand-in from
// bench/standin_queries.cpp, made in the process without COM, answering what
// the sample agent answers.
//
// TolvGWComms_standin.exe (bench only, never shipped): the real process with
// this creation in place of the system's; everything else is the same.
#include "bench/standin_queries.h"
#include "gateway/query_factory.h"
#include "platform/win32.h"
#include "process/gateway_process_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  standin::Creation creation;
  ProgIdQueryFactory queries(creation);
  return RunGatewayProcess(instance, commandLine, queries);
}
