// The command channel between the console and this process: the queue, the
// intake, the dispatch and the replies.
//
// Commands arrive as (number, payload bytes); replies leave through
// ConsoleReplies, the one ReplySender of the process, which the handlers are
// built with too; every step is written through CommandLog::LogLine. The
// window system is reached only through CommandPoster, CopyDataSender and
// WindowOwnership, one method each, so host tests drive all of it with fakes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "platform/win32.h"
#include "shell/seam_command_handlers.h"
#include "shell/seam_command_log.h"
#include "shell/seam_command_poster.h"
#include "shell/seam_copy_data_sender.h"
#include "shell/seam_reply_sender.h"
#include "shell/seam_window_ownership.h"

class TolvData;

// Command numbers: the dwData of an incoming WM_COPYDATA.
enum GWCommand : std::uint32_t {
  eGWBrowseDepartments = 0,
  eGWBrowsePCs = 1,
  eGWGetIPRanges = 2,
  // Handled, but absent from the log's name table: it logs as "UNKNOWN".
  eGWGetMessageRecipients = 5,
};

// The name that "Got command for server %s (%d)" shows for a command number:
// the three named commands, else "UNKNOWN".
const WCHAR* CommandName(std::uint32_t number);

// The command number a dwData carries: its low 32 bits. A 32-bit process
// receives no more than those, so both builds read the same number.
inline std::uint32_t CommandNumber(ULONG_PTR dwData) { return static_cast<std::uint32_t>(dwData); }

// The longest a reply's send waits for the console to handle it. A window
// that does not answer costs each reply this much and no more; a console
// that is merely busy for a few seconds still gets every reply.
inline constexpr DWORD kReplyBoundMs = 10000;

// Who sent a command, decided when it is taken in: its wParam, and whether
// that names another program's window, the only kind a reply may go to.
struct CommandSender {
  HWND m_hWindow;
  bool m_bAnswerable;
};

// One queued command. The stream wraps the payload copy read-only; the copy
// belongs to the entry and must outlive the stream, so the stream is always
// released first (ReleaseStreamThenCopy, or the member order on destruction).
struct CommandEntry {
  struct FreeBytes {
    void operator()(BYTE* bytes) const;
  };

  CommandEntry(std::uint32_t number, const void* payload, DWORD size, CommandSender sender);
  CommandEntry(CommandEntry&&) noexcept = default;
  CommandEntry& operator=(CommandEntry&&) = delete;
  ~CommandEntry();

  void ReleaseStreamThenCopy();

  std::uint32_t m_nCommand;
  CommandSender m_sender;
  std::unique_ptr<BYTE, FreeBytes> m_pCopy;  // declared first: destroyed last
  std::unique_ptr<TolvData> m_pStream;
};

// First in, first out, without a length limit. One per process.
class CommandQueue {
 public:
  bool IsEmpty() const { return m_entries.empty(); }
  void Append(CommandEntry entry);
  // Takes the oldest entry off the queue; the queue must not be empty.
  CommandEntry TakeFront();

 private:
  std::deque<CommandEntry> m_entries;
};

// The reply target and the replies. The target is the latest sender that
// names another program's window; replies to the commands of such senders
// go there, whichever of them sent last. A command whose wParam is null,
// names no window, names a window of this process or is HWND_BROADCAST
// (which the system would fan out to our own window too) is taken in and
// handled, but leaves the target alone and its replies are dropped with a
// log line: the process never sends to itself, nor to a console that did
// not send the command. A reply waits at most the bound for its target; one
// not confirmed in time is logged and the next command goes on; one the
// system refuses (the target window is gone) is lost without a line.
class ConsoleReplies final : public ReplySender {
 public:
  ConsoleReplies(CopyDataSender& sender, const WindowOwnership& windows, CommandLog& log, DWORD boundMs)
      : m_sender(sender), m_windows(windows), m_log(log), m_nBoundMs(boundMs) {}

  // Every WM_COPYDATA's wParam, an empty message's included: what the
  // command it carries may be answered to.
  CommandSender NoteSender(WPARAM sender);

  // While one exists, replies answer the command of this sender.
  class CommandScope {
   public:
    CommandScope(ConsoleReplies& replies, CommandSender sender);
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

   private:
    ConsoleReplies& m_replies;
    CommandSender m_previous;
  };

  void SendReply(std::uint32_t code, TolvData* stream) override;

  HWND ReplyTarget() const { return m_hReplyTarget; }

 private:
  CopyDataSender& m_sender;
  const WindowOwnership& m_windows;
  CommandLog& m_log;
  DWORD m_nBoundMs;
  HWND m_hReplyTarget = nullptr;
  // Outside any command a reply goes to the target, as a console's would.
  CommandSender m_current{nullptr, true};
};

// Intake, queue and dispatch on the process's one thread.
// ReceiveCommand may run inside SendReply (the console's next command arrives
// while we wait for it to take a reply); it only appends and posts, and
// ProcessCommand holds no place in the queue across a handler call.
// ProcessCommand never nests: another process can send the process-command
// message while we wait inside SendReply, and that message starts nothing;
// the command it would have taken keeps its own pending post.
class CommandChannel final {
 public:
  // The handlers answer through the same `replies`.
  CommandChannel(CommandQueue& queue, CommandPoster& poster, CommandLog& log, ConsoleReplies& replies,
                 CommandHandlers& handlers);

  // WM_COPYDATA: sender is its wParam. Returns 1, the message's result.
  LRESULT ReceiveCommand(WPARAM sender, const COPYDATASTRUCT& data);
  // The process-command message: handles at most one queued command.
  void ProcessCommand();

 private:
  CommandQueue& m_queue;
  CommandPoster& m_poster;
  CommandLog& m_log;
  ConsoleReplies& m_replies;
  CommandHandlers& m_handlers;
  bool m_bHandling = false;  // inside ProcessCommand
};
