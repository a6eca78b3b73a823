// TolvGWComms.exe: started by the console with a gateway server's name as
// the whole command line; serves the console's commands until the console
// lets go of the close mutex or the user closes the window.
#include <new>

#include "platform/fail_stop.h"
#include "platform/unique_owner_win.h"
#include "platform/win32.h"
#include "shell/command_channel.h"
#include "shell/gateway_wiring_win.h"
#include "shell/main_window_win.h"
#include "shell/message_loop.h"
#include "shell/message_source_win.h"
#include "shell/server_names.h"

namespace {

// Both exist before the entry runs: the message number serves the whole
// process, and the queue's storage goes with static teardown.
const UINT g_nProcessCommandMessage = RegisterWindowMessageW(L"TOLVGWCOMMS:PROCESSCMD");
CommandQueue g_commandQueue;

// Start-up failures: -1, which a console cannot take for File, Exit's 0.
constexpr int kNoServerName = -1;
constexpr int kNoWindow = -1;

// No exceptions in our layers: memory that cannot be had is a fail-stop.
void FailStopOnNoMemory() { FailStop("operator new", __FILE__, __LINE__); }

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  std::set_new_handler(&FailStopOnNoMemory);
  const ComApartment apartment;

  // A name too long for the class name could never be found by the console:
  // refused like a missing one, before any window exists.
  ServerNames names;
  if (!DeriveServerNames(commandLine, names)) return kNoServerName;

  MainWindow window(instance, names, g_commandQueue, g_nProcessCommandMessage);
  GatewayWiring gateway(window.Log(), window.Channel());
  window.Channel().SetHandlers(&gateway.Handlers());

  window.RegisterWindowClass();
  if (!window.Create()) return kNoWindow;
  window.ApplyInitialVisibility();

  // The window outlives the loop: it is not destroyed after a mutex stop.
  // The mutex handle is closed with the window object, then COM is left.
  ThreadMessageSource messages(window.CloseMutex());
  RunMessageLoop(messages, window.Log());
  // After a stop through the mutex this is whatever message came last;
  // nothing gives it a meaning.
  return messages.LastWParam();
}
