// The command channel between the console and this process: the seams that
// the queue, the dispatch and the command handlers meet at.
//
// Commands arrive as (number, payload bytes); replies leave through a
// one-method ReplySender; every step is written through CommandLog::LogLine.
// The window system is reached only through ChannelWindow (below), so host
// tests drive all of it with fakes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "platform/win32.h"

class TolvData;

// Sends one reply to the console: `code` travels as dwData, the stream's
// valid bytes as the payload; a null stream sends cbData 0 and lpData null.
class ReplySender {
 public:
  virtual void SendReply(std::uint32_t code, TolvData* stream) = 0;

 protected:
  ~ReplySender() = default;
};

// The numbered log. LogLine formats with the wsprintf format language into a
// 256-character message (cut to fit, never overrun) and hands it to
// AppendMessage, which numbers and stores it.
class CommandLog {
 public:
  void LogLine(const WCHAR* format, ...);
  virtual void AppendMessage(const WCHAR* message) = 0;

 protected:
  ~CommandLog() = default;
};

// The three gateway commands, each given the command's read-only stream at
// its start. Implemented by the gateway layer; faked in host tests.
class CommandHandlers {
 public:
  virtual void DoBrowse(TolvData& stream) = 0;
  virtual void DoGetIPRanges(TolvData& stream) = 0;
  virtual void DoGetMessageRecipients(TolvData& stream) = 0;

 protected:
  ~CommandHandlers() = default;
};

// ---------------------------------------------------------------------------
// The rest of the channel: command numbers, the queue, the intake, the
// dispatch and the reply sender.

// Command numbers: the dwData of an incoming WM_COPYDATA.
enum GWCommand : std::uint32_t {
  eGWBrowseDepartments = 0,
  eGWBrowsePCs = 1,
  eGWGetIPRanges = 2,
  // Handled, but absent from the log's name table: it logs as "UNKNOWN".
  eGWGetMessageRecipients = 5,
};

// The reply code for every failure, and the only answer to a number that has
// no handler (sent without payload).
inline constexpr std::uint32_t kGWFailureReply = 6;

// The name that "Got command for server %s (%d)" shows for a command number:
// the three named commands, else "UNKNOWN".
const WCHAR* CommandName(std::uint32_t number);

// The command number a dwData carries: its low 32 bits. A 32-bit process
// receives no more than those, so both builds read the same number.
inline std::uint32_t CommandNumber(ULONG_PTR dwData) { return static_cast<std::uint32_t>(dwData); }

// One queued command. The stream wraps the payload copy read-only; the copy
// belongs to the entry and must outlive the stream, so the stream is always
// released first (ReleaseStreamThenCopy, or the member order on destruction).
struct CommandEntry {
  struct FreeBytes {
    void operator()(BYTE* bytes) const;
  };

  CommandEntry(std::uint32_t number, const void* payload, DWORD size);
  CommandEntry(CommandEntry&&) noexcept = default;
  CommandEntry& operator=(CommandEntry&&) = delete;
  ~CommandEntry();

  void ReleaseStreamThenCopy();

  std::uint32_t m_nCommand;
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

// The window-system operations the channel needs. On Win32 they are
// PostMessageW to the own window, SendMessageW(WM_COPYDATA) with the own
// window as wParam, DefWindowProcW, RegisterWindowMessageW's number and the
// own window's handle.
class ChannelWindow {
 public:
  // Posts the process-command message (wParam 0, lParam 0) to the own window.
  virtual void PostProcessCommand() = 0;
  // Sends WM_COPYDATA to target, wParam the own window; returns when the
  // target has handled it. The result of the send is of no interest.
  virtual void SendCopyData(HWND target, const COPYDATASTRUCT& data) = 0;
  virtual LRESULT DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // The registered number of the process-command message.
  virtual UINT ProcessCommandMessage() const = 0;
  // The main window: never a reply target, so we never send to ourselves.
  virtual HWND OwnWindow() const = 0;

 protected:
  ~ChannelWindow() = default;
};

// Intake, queue, dispatch and replies on the process's one thread.
// ReceiveCommand may run inside SendReply (the console's next command arrives
// while we wait for it to take a reply); it only appends and posts, and
// ProcessCommand holds no place in the queue across a handler call.
// ProcessCommand never nests: another process can send the process-command
// message while we wait inside SendReply, and that message starts nothing;
// the command it would have taken keeps its own pending post.
//
// The reply target is the latest sender that names a window other than our
// own (and other than HWND_BROADCAST, which the system would fan out to our
// own window too). A command that names one of those is still taken in and
// answered, to the latest real sender; with none yet, its reply is dropped.
class CommandChannel final : public ReplySender {
 public:
  CommandChannel(CommandQueue& queue, ChannelWindow& window, CommandLog& log);

  // The handlers are wired after construction: they need this channel as
  // their ReplySender. Must be set before the first command is processed.
  void SetHandlers(CommandHandlers* handlers) { m_pHandlers = handlers; }

  // WM_COPYDATA: sender is its wParam. Returns 1, the message's result.
  LRESULT ReceiveCommand(WPARAM sender, const COPYDATASTRUCT& data);
  // Handles at most one queued command.
  void ProcessCommand();
  // The process-command message: ProcessCommand, then default processing.
  LRESULT OnProcessCommandMessage(WPARAM wParam, LPARAM lParam);

  void SendReply(std::uint32_t code, TolvData* stream) override;

  HWND ReplyTarget() const { return m_hReplyTarget; }

 private:
  CommandQueue& m_queue;
  ChannelWindow& m_window;
  CommandLog& m_log;
  CommandHandlers* m_pHandlers = nullptr;
  HWND m_hReplyTarget = nullptr;
  bool m_bHandling = false;  // inside ProcessCommand
};
