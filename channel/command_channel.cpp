#include "channel/command_channel.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/fail_stop.h"
#include "stream/codepage_stream.h"

namespace {

// Log lines print a command number as a signed 32-bit decimal: all ones is -1.
int AsLoggedNumber(std::uint32_t number) { return static_cast<int>(number); }

// SendMessageW to this handle goes to every top-level window, ours included.
// NOLINTNEXTLINE(performance-no-int-to-ptr): the platform names that handle by this number
const HWND kBroadcastWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xFFFF));

// Clears a flag when the scope is left, however it is left.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
  ~FlagScope() { m_flag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& m_flag;
};

}  // namespace

void CommandEntry::FreeBytes::operator()(BYTE* bytes) const { std::free(bytes); }

CommandEntry::CommandEntry(std::uint32_t number, const void* payload, DWORD size, CommandSender sender)
    : m_nCommand(number), m_nSize(size), m_sender(sender) {
  // The stream's length is a signed 32-bit count; an empty payload never
  // becomes an entry (the wrapping stream needs at least one byte).
  TOLV_REQUIRE(size > 0 && size <= static_cast<DWORD>(INT_MAX));
  TOLV_REQUIRE(payload != nullptr);
  // The sender's buffer lives only while its message is handled. Memory the
  // sender's payload cannot have is its refusal, not the process's end.
  m_pCopy.reset(static_cast<BYTE*>(std::malloc(size)));
  if (m_pCopy == nullptr) return;
  std::memcpy(m_pCopy.get(), payload, size);
  m_pStream.reset(new (std::nothrow) TolvData(m_pCopy.get(), static_cast<INT>(size)));
  if (m_pStream == nullptr) m_pCopy.reset();
}

CommandEntry::~CommandEntry() { ReleaseStreamThenCopy(); }

void CommandEntry::ReleaseStreamThenCopy() {
  // The stream's destruction runs its checks over the copy, so the copy goes last.
  m_pStream.reset();
  m_pCopy.reset();
}

CommandQueue::Holding CommandQueue::HoldingOf(DWORD program) const {
  const auto found = m_holdings.find(program);
  return found == m_holdings.end() ? Holding{} : found->second;
}

Admission CommandQueue::Admit(DWORD program, DWORD size) const {
  if (m_entries.size() >= m_limits.m_nCommands || m_nBytes + size > m_limits.m_nBytes)
    return Admission::kQueueFull;
  const Holding holding = HoldingOf(program);
  if (holding.m_nCommands >= m_limits.m_nShareCommands || holding.m_nBytes + size > m_limits.m_nShareBytes) {
    return Admission::kShareFull;
  }
  return Admission::kAdmitted;
}

void CommandQueue::Append(CommandEntry entry) {
  TOLV_REQUIRE(entry.HasPayload());
  TOLV_REQUIRE(Admit(entry.m_sender.m_nProgram, entry.m_nSize) == Admission::kAdmitted);
  Holding& holding = m_holdings[entry.m_sender.m_nProgram];
  ++holding.m_nCommands;
  holding.m_nBytes += entry.m_nSize;
  m_nBytes += entry.m_nSize;
  m_entries.push_back(std::move(entry));
}

CommandEntry CommandQueue::TakeFront() {
  TOLV_REQUIRE(!m_entries.empty());
  CommandEntry front(std::move(m_entries.front()));
  m_entries.pop_front();
  m_nBytes -= front.m_nSize;
  const auto holding = m_holdings.find(front.m_sender.m_nProgram);
  TOLV_REQUIRE(holding != m_holdings.end());
  holding->second.m_nBytes -= front.m_nSize;
  if (--holding->second.m_nCommands == 0) m_holdings.erase(holding);
  return front;
}

CommandSender ConsoleReplies::NoteSender(WPARAM sender) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries the sender's window in wParam
  const HWND window = reinterpret_cast<HWND>(sender);
  // Decided now: the window may be gone, or its handle reused, by the time
  // the command is answered.
  const DWORD program = window == nullptr || window == kBroadcastWindow ? 0 : m_windows.OtherProgramOf(window);
  if (program != 0) m_targets.Note(program, window);
  return CommandSender{window, program};
}

ConsoleReplies::CommandScope::CommandScope(ConsoleReplies& replies, CommandSender sender)
    : m_replies(replies), m_previous(replies.m_current) {
  m_replies.m_current = sender;
  m_replies.m_bInCommand = true;
}

ConsoleReplies::CommandScope::~CommandScope() {
  m_replies.m_current = m_previous;
  m_replies.m_bInCommand = false;
}

void ConsoleReplies::SendReply(std::uint32_t code, TolvData* stream) {
  COPYDATASTRUCT data{};
  data.dwData = code;
  if (stream != nullptr) {
    // Both accessors check the stream first: a broken one is never sent.
    data.lpData = stream->GetData();
    data.cbData = static_cast<DWORD>(stream->GetLength());
  }
  if (!m_bInCommand) return;
  if (!m_current.IsAnswerable()) {
    m_log.LogLine(TOLV_W("Reply %d dropped: HWND %x is not another program's window"), static_cast<int>(code),
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(m_current.m_hWindow)));
    return;
  }
  // A program forgotten since (many others spoke meanwhile) is answered
  // where the command came from.
  HWND target = m_targets.TargetOf(m_current.m_nProgram);
  if (target == nullptr) target = m_current.m_hWindow;

  const unsigned loggedTarget = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(target));
  const bool unconfirmed = m_unconfirmed.Contains(target);
  const DWORD bound = unconfirmed ? m_nUnconfirmedBoundMs : m_nBoundMs;
  const SendResult result = m_sender.SendCopyData(target, data, bound,
                                                  unconfirmed ? HungTarget::kGiveUp : HungTarget::kWaitTheBound);
  switch (result.m_eOutcome) {
    case SendOutcome::kDelivered:
      if (unconfirmed) {
        m_unconfirmed.Remove(target);
        m_log.LogLine(TOLV_W("Reply to HWND %x confirmed again"), loggedTarget);
      }
      break;
    case SendOutcome::kNotConfirmed:
      if (unconfirmed) {
        m_log.LogLine(TOLV_W("Reply to HWND %x not confirmed within %d ms: it took none since one was not"),
                      loggedTarget, static_cast<int>(bound));
      } else {
        m_unconfirmed.Add(target);
        m_log.LogLine(TOLV_W("Reply to HWND %x not confirmed within %d ms"), loggedTarget, static_cast<int>(bound));
      }
      break;
    case SendOutcome::kFailed:
      // The window is gone: lost without a line, as a console that ends
      // with commands queued would otherwise fill the log with one line for
      // each. Its handle may name another window later.
      m_unconfirmed.Remove(target);
      break;
  }
}

CommandChannel::CommandChannel(CommandQueue& queue, CommandPoster& poster, CommandLog& log,
                               ConsoleReplies& replies, CommandHandlers& handlers, const WCHAR* serverName)
    : m_queue(queue),
      m_poster(poster),
      m_log(log),
      m_replies(replies),
      m_handlers(handlers),
      m_pServerName(serverName),
      m_refusals(log) {}

LRESULT CommandChannel::ReceiveCommand(WPARAM sender, const COPYDATASTRUCT& data) {
  const CommandSender from = m_replies.NoteSender(sender);
  const std::uint32_t number = CommandNumber(data.dwData);
  if (data.cbData != 0) {
    // Refused before anything is logged for it: a flood writes one line
    // when it begins and one when it ends, not one per message.
    const Admission admission = m_queue.Admit(from.m_nProgram, data.cbData);
    if (admission != Admission::kAdmitted) {
      m_refusals.Refused(from.m_nProgram, from.m_hWindow, number, data.cbData,
                         admission == Admission::kQueueFull ? RefusalCause::kQueueFull : RefusalCause::kShareFull);
      return 0;
    }
  }
  m_log.LogLine(TOLV_W("Console HWND %x"), static_cast<unsigned>(sender));
  if (data.cbData == 0) return 1;

  CommandEntry entry(number, data.lpData, data.cbData, from);
  if (!entry.HasPayload()) {
    m_refusals.Refused(from.m_nProgram, from.m_hWindow, number, data.cbData, RefusalCause::kNoMemory);
    return 0;
  }
  m_refusals.TakenIn(from.m_nProgram);
  m_queue.Append(std::move(entry));
  m_log.LogLine(TOLV_W("Received command %d data size %d"), AsLoggedNumber(number),
                static_cast<int>(data.cbData));
  m_poster.PostProcessCommand();
  return 1;
}

void CommandChannel::ProcessCommand() {
  // Surplus process-command messages find the queue empty. One that arrives
  // while a command is handled finds the queue's entries each with a post
  // still pending (theirs, or the one posted below), so it can leave them.
  if (m_bHandling || m_queue.IsEmpty()) return;
  const FlagScope handling(m_bHandling);

  // Off the queue before the handler runs: intake during a reply's send
  // appends behind us.
  CommandEntry entry = m_queue.TakeFront();
  m_log.LogLine(TOLV_W("Got command for server %s (%d)"), CommandName(entry.m_nCommand),
                AsLoggedNumber(entry.m_nCommand));

  const ConsoleReplies::CommandScope answering(m_replies, entry.m_sender);
  const CommandRow* row = FindCommand(entry.m_nCommand);
  if (row == nullptr) {
    m_replies.SendReply(kGWFailureReply, nullptr);
  } else {
    const ChannelState state{m_queue.Commands(), m_queue.Bytes()};
    const CommandCall call{*entry.m_pStream, row->Uses(kUsesServerName) ? m_pServerName : nullptr,
                           row->Uses(kUsesChannelState) ? &state : nullptr};
    m_handlers.Handle(*row, call);
  }

  entry.ReleaseStreamThenCopy();
  if (m_queue.IsEmpty()) {
    m_refusals.QueueEmptied();
  } else {
    m_poster.PostProcessCommand();
  }
}
