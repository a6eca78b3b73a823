// TolvGWComms.exe: started by the console with a gateway server's name as
// the whole command line; serves the console's commands until the console
// lets go of the close mutex or the user closes the window.
//
// The entry builds every part, in order, by constructor: each part exists
// before the parts that use it, so nothing is wired after construction.
#include <new>

#include "gateway/com_query_factory_win.h"
#include "gateway/gateway_commands.h"
#include "platform/fail_stop.h"
#include "platform/unique_owner_win.h"
#include "platform/win32.h"
#include "shell/close_mutex_win.h"
#include "shell/command_channel.h"
#include "shell/command_log.h"
#include "shell/list_box_view_win.h"
#include "shell/main_window_win.h"
#include "shell/message_loop.h"
#include "shell/message_source_win.h"
#include "shell/registry_show_setting_win.h"
#include "shell/server_names.h"
#include "shell/window_operations_win.h"
#include "shell/window_ownership_win.h"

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

  // The log, over the list box that the window attaches when it makes it.
  ListBoxView listBox;
  NumberedLog log(listBox);
  // The window's own operations; the window attaches itself at creation.
  WindowOperations operations(g_nProcessCommandMessage);
  ProcessWindowOwnership windowOwnership;
  // Replies exist before everything that answers: the handlers and the
  // dispatch both get them at construction.
  ConsoleReplies replies(operations, windowOwnership, log, kReplyBoundMs);
  ComQueryFactory queries;
  GatewayCommands handlers(queries, log, replies);
  CommandChannel channel(g_commandQueue, operations, log, replies, handlers);
  RegistryShowSetting showSetting;
  CloseMutex closeMutex;

  MainWindow window(instance, names,
                    MainWindowParts{operations, listBox, log, channel, showSetting, closeMutex});
  window.RegisterWindowClass();
  if (!window.Create()) return kNoWindow;
  window.ApplyInitialVisibility();

  ThreadMessageSource messages(closeMutex.Handle());
  RunMessageLoop(messages, log);
  // The window is not destroyed after a stop through the mutex. The mutex
  // handle is closed with its owner, then COM is left. After a stop through
  // the mutex the code is whatever message came last; nothing gives it a
  // meaning.
  return messages.LastWParam();
}
