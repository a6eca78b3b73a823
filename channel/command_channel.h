// The command channel between the console and this process: the queue, the
// intake, the dispatch and the replies.
//
// Commands arrive as (number, payload bytes); replies leave through
// ConsoleReplies, the one ReplySender of the process, which the handlers are
// built with too; every step is written through CommandLog::LogLine. The
// window system is reached only through CommandPoster, CopyDataSender and
// WindowOwnership, one method each, so host tests drive all of it with fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "channel/command_table.h"
#include "channel/intake_refusals.h"
#include "channel/program_reply_targets.h"
#include "channel/seam_command_handlers.h"
#include "channel/seam_command_log.h"
#include "channel/seam_command_poster.h"
#include "channel/seam_copy_data_sender.h"
#include "channel/seam_reply_sender.h"
#include "channel/seam_window_ownership.h"
#include "channel/unconfirmed_windows.h"
#include "platform/win32.h"

class TolvData;

// The command number a dwData carries: its low 32 bits. A 32-bit process
// receives no more than those, so both builds read the same number.
inline std::uint32_t CommandNumber(ULONG_PTR dwData) { return static_cast<std::uint32_t>(dwData); }

// The longest a reply's send waits for the console to handle it. A window
// that does not answer costs this much once; a console that is merely busy
// for a few seconds still gets every reply.
inline constexpr DWORD kReplyBoundMs = 10000;
// After a reply to a window was not confirmed within the bound, its further
// replies wait at most this long, and not at all while the system calls the
// window hung, until it takes one again. Long enough for a console that
// pumps to take a reply, short enough that a window that never pumps costs
// the others little per command.
inline constexpr DWORD kUnconfirmedReplyBoundMs = 500;

// Who sent a command, decided when it is taken in: its wParam, and the other
// program that owns that window, the only kind a reply may go to.
struct CommandSender {
  HWND m_hWindow;
  DWORD m_nProgram;  // its process id; 0 when it names no other program's window

  bool IsAnswerable() const { return m_nProgram != 0; }
};

// One queued command. The stream wraps the payload copy read-only; the copy
// belongs to the entry and must outlive the stream, so the stream is always
// released first (ReleaseStreamThenCopy, or the member order on destruction).
struct CommandEntry {
  struct FreeBytes {
    void operator()(BYTE* bytes) const;
  };

  // The copy may fail (no memory): then m_pCopy and m_pStream are null and
  // the entry must not be queued.
  CommandEntry(std::uint32_t number, const void* payload, DWORD size, CommandSender sender);
  CommandEntry(CommandEntry&&) noexcept = default;
  CommandEntry& operator=(CommandEntry&&) = delete;
  ~CommandEntry();

  bool HasPayload() const { return m_pStream != nullptr; }
  void ReleaseStreamThenCopy();

  std::uint32_t m_nCommand;
  DWORD m_nSize;
  CommandSender m_sender;
  std::unique_ptr<BYTE, FreeBytes> m_pCopy;  // declared first: destroyed last
  std::unique_ptr<TolvData> m_pStream;
};

// What the queue may hold: far above what a console needs (it has a few
// commands of a few kilobytes in flight; the largest request it sends is a
// browse of 1 MiB), far below what ends a 32-bit process. One program (all
// the senders that name no other program's window count as one) holds at
// most a quarter of each, so fewer than four programs that flood cannot
// keep a fifth out.
struct IntakeLimits {
  std::uint64_t m_nBytes;
  std::size_t m_nCommands;
  std::uint64_t m_nShareBytes;
  std::size_t m_nShareCommands;
};
inline constexpr IntakeLimits kIntakeLimits{256ull << 20, 16384, 64ull << 20, 4096};

enum class Admission {
  kAdmitted,
  kQueueFull,  // the whole queue would pass a limit
  kShareFull,  // the sender's program would pass its share
};

// First in, first out, within IntakeLimits. One per process.
class CommandQueue {
 public:
  explicit CommandQueue(const IntakeLimits& limits = kIntakeLimits) : m_limits(limits) {}

  bool IsEmpty() const { return m_entries.empty(); }
  // Whether a command of `size` bytes from `program` may be appended now.
  Admission Admit(DWORD program, DWORD size) const;
  // The entry must have been admitted and hold its payload.
  void Append(CommandEntry entry);
  // Takes the oldest entry off the queue; the queue must not be empty.
  CommandEntry TakeFront();

  std::size_t Commands() const { return m_entries.size(); }
  std::uint64_t Bytes() const { return m_nBytes; }

 private:
  struct Holding {
    std::uint64_t m_nBytes = 0;
    std::size_t m_nCommands = 0;
  };
  Holding HoldingOf(DWORD program) const;

  IntakeLimits m_limits;
  std::deque<CommandEntry> m_entries;
  std::uint64_t m_nBytes = 0;
  // Only programs with a command queued: at most one entry per command.
  std::map<DWORD, Holding> m_holdings;
};

// The replies. Each program's replies go to the latest of its windows that
// sent the process a WM_COPYDATA (an empty one included), so another
// program's messages never take or delay them. A command whose wParam is
// null, names no window, names a window of this process or is HWND_BROADCAST
// (which the system would fan out to our own window too) is taken in and
// handled, but its replies are dropped with a log line: the process never
// sends to itself, nor to a program that did not send the command. A reply
// waits at most the bound for its target; one not confirmed in time is
// logged and the next command goes on, and that window's further replies
// get the short bound (and none while it counts as hung) until it takes one
// again. One the system refuses (the target window is gone) is lost without
// a line.
class ConsoleReplies final : public ReplySender {
 public:
  ConsoleReplies(CopyDataSender& sender, const WindowOwnership& windows, CommandLog& log, DWORD boundMs,
                 DWORD unconfirmedBoundMs = kUnconfirmedReplyBoundMs)
      : m_sender(sender),
        m_windows(windows),
        m_log(log),
        m_nBoundMs(boundMs),
        m_nUnconfirmedBoundMs(unconfirmedBoundMs) {}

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

  // Outside any command there is no one to answer: nothing is sent.
  void SendReply(std::uint32_t code, TolvData* stream) override;

  // Where the replies to `program`'s commands go now; null if nowhere yet.
  HWND ReplyTargetOf(DWORD program) const { return m_targets.TargetOf(program); }

 private:
  CopyDataSender& m_sender;
  const WindowOwnership& m_windows;
  CommandLog& m_log;
  DWORD m_nBoundMs;
  DWORD m_nUnconfirmedBoundMs;
  ProgramReplyTargets m_targets;
  UnconfirmedWindows m_unconfirmed;
  CommandSender m_current{nullptr, 0};
  bool m_bInCommand = false;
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
  // The handlers answer through the same `replies`. `serverName` is what the
  // rows that use the server name are given; it must outlive the channel.
  CommandChannel(CommandQueue& queue, CommandPoster& poster, CommandLog& log, ConsoleReplies& replies,
                 CommandHandlers& handlers, const WCHAR* serverName = TOLV_W(""));

  // WM_COPYDATA: sender is its wParam. Returns the message's result: 1, or
  // 0 for a command refused (beyond the intake limits, or no memory for its
  // copy), of which nothing is queued.
  LRESULT ReceiveCommand(WPARAM sender, const COPYDATASTRUCT& data);
  // The process-command message: handles at most one queued command.
  void ProcessCommand();

 private:
  CommandQueue& m_queue;
  CommandPoster& m_poster;
  CommandLog& m_log;
  ConsoleReplies& m_replies;
  CommandHandlers& m_handlers;
  const WCHAR* m_pServerName;
  IntakeRefusals m_refusals;
  bool m_bHandling = false;  // inside ProcessCommand
};
