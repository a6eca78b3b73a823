// TolvGWComms.exe: started by the console with a gateway server's name as
// the whole command line; serves the console's commands until the console
// lets go of the close mutex or the user closes the window.
#include "gateway/com_query_factory_win.h"
#include "platform/win32.h"
#include "process/gateway_process_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  // Query objects by ProgID through the system's COM.
  ComQueryFactory queries;
  return RunGatewayProcess(instance, commandLine, queries);
}
