#include "process/gateway_process_win.h"

#include <new>

#include "channel/attached_window.h"
#include "channel/command_channel.h"
#include "channel/command_log.h"
#include "channel/message_loop.h"
#include "channel/server_names.h"
#include "gateway/gateway_commands.h"
#include "heap/c_heap_idle.h"
#include "platform/fail_stop.h"
#include "platform/unique_owner_win.h"
#include "shell/close_mutex_win.h"
#include "shell/command_poster_win.h"
#include "shell/copy_data_sender_win.h"
#include "shell/list_box_view_win.h"
#include "shell/main_window_win.h"
#include "shell/message_source_win.h"
#include "shell/registry_show_setting_win.h"
#include "shell/window_ownership_win.h"
#include "shell/window_visibility_win.h"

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

// Blocks the C heap kept for the next command go back once unused for a
// while, on the loop's own tick rather than from a thread of the heap's.
class HeapIdleRelease final : public IdleWork {
 public:
  void OnTick() override { CHeapReleaseIdle(); }
};

}  // namespace

// Every part is built by constructor, each before the parts that use it. The
// two window handles come later, from the window procedure (AttachedWindow);
// nothing else is wired after construction.
int RunGatewayProcess(HINSTANCE instance, const WCHAR* commandLine, QueryFactory& queries) {
  std::set_new_handler(&FailStopOnNoMemory);
  const ComApartment apartment;

  // A name too long for the class name could never be found by the console:
  // refused like a missing one, before any window exists.
  ServerNames names;
  if (!DeriveServerNames(commandLine, names)) return kNoServerName;

  // The log, over the list box that the window attaches when it makes it.
  ListBoxView listBox;
  NumberedLog log(listBox);
  // What the parts ask of the own window, which attaches itself at creation.
  AttachedWindow ownWindow;
  WindowCommandPoster poster(ownWindow, g_nProcessCommandMessage);
  WindowCopyDataSender sender(ownWindow);
  WindowVisibility visibility(ownWindow);
  ProcessWindowOwnership windowOwnership;
  // Replies exist before everything that answers: the handlers and the
  // dispatch both get them at construction.
  ConsoleReplies replies(sender, windowOwnership, log, kReplyBoundMs);
  GatewayCommands handlers(queries, log, replies);
  CommandChannel channel(g_commandQueue, poster, log, replies, handlers, names.m_szServer);
  RegistryShowSetting showSetting;
  CloseMutex closeMutex;
  HeapIdleRelease heapIdle;

  MainWindow window(instance, names,
                    MainWindowParts{ownWindow, listBox, poster, log, channel, showSetting, visibility, heapIdle});
  window.RegisterWindowClass();
  if (!window.Create()) return kNoWindow;

  // The log's first lines, before the window may be shown and before any
  // message (a console's command among them) is taken in.
  log.LogLine(L"Start : Server %s", names.m_szServer);
  closeMutex.Open(names.m_szServer, log);
  window.ApplyInitialVisibility();

  ThreadMessageSource messages(closeMutex.Handle());
  RunMessageLoop(messages, log);
  // The window is not destroyed after a stop through the mutex. The mutex
  // handle is closed with its owner, then COM is left. After a stop through
  // the mutex the code is whatever message came last; nothing gives it a
  // meaning.
  return messages.LastWParam();
}
