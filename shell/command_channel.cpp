#include "shell/command_channel.h"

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

const WCHAR* CommandName(std::uint32_t number) {
  switch (number) {
    case eGWBrowseDepartments:
      return TOLV_W("eGWBrowseDepartments");
    case eGWBrowsePCs:
      return TOLV_W("eGWBrowsePCs");
    case eGWGetIPRanges:
      return TOLV_W("eGWGetIPRanges");
    default:
      return TOLV_W("UNKNOWN");
  }
}

void CommandEntry::FreeBytes::operator()(BYTE* bytes) const { std::free(bytes); }

CommandEntry::CommandEntry(std::uint32_t number, const void* payload, DWORD size, CommandSender sender)
    : m_nCommand(number), m_sender(sender) {
  // The stream's length is a signed 32-bit count; an empty payload never
  // becomes an entry (the wrapping stream needs at least one byte).
  TOLV_REQUIRE(size > 0 && size <= static_cast<DWORD>(INT_MAX));
  TOLV_REQUIRE(payload != nullptr);
  // The sender's buffer lives only while its message is handled.
  m_pCopy.reset(static_cast<BYTE*>(std::malloc(size)));
  TOLV_REQUIRE(m_pCopy != nullptr);
  std::memcpy(m_pCopy.get(), payload, size);
  m_pStream.reset(new (std::nothrow) TolvData(m_pCopy.get(), static_cast<INT>(size)));
  TOLV_REQUIRE(m_pStream != nullptr);
}

CommandEntry::~CommandEntry() { ReleaseStreamThenCopy(); }

void CommandEntry::ReleaseStreamThenCopy() {
  // The stream's destruction runs its checks over the copy, so the copy goes last.
  m_pStream.reset();
  m_pCopy.reset();
}

void CommandQueue::Append(CommandEntry entry) { m_entries.push_back(std::move(entry)); }

CommandEntry CommandQueue::TakeFront() {
  TOLV_REQUIRE(!m_entries.empty());
  CommandEntry front(std::move(m_entries.front()));
  m_entries.pop_front();
  return front;
}

CommandSender ConsoleReplies::NoteSender(WPARAM sender) {
  const HWND window = reinterpret_cast<HWND>(sender);
  // Decided now: the window may be gone, or its handle reused, by the time
  // the command is answered.
  const bool answerable = window != nullptr && window != kBroadcastWindow && m_windows.IsAnotherProgramsWindow(window);
  if (answerable) m_hReplyTarget = window;
  return CommandSender{window, answerable};
}

ConsoleReplies::CommandScope::CommandScope(ConsoleReplies& replies, CommandSender sender)
    : m_replies(replies), m_previous(replies.m_current) {
  m_replies.m_current = sender;
}

ConsoleReplies::CommandScope::~CommandScope() { m_replies.m_current = m_previous; }

void ConsoleReplies::SendReply(std::uint32_t code, TolvData* stream) {
  COPYDATASTRUCT data{};
  data.dwData = code;
  if (stream != nullptr) {
    // Both accessors check the stream first: a broken one is never sent.
    data.lpData = stream->GetData();
    data.cbData = static_cast<DWORD>(stream->GetLength());
  }
  if (!m_current.m_bAnswerable) {
    m_log.LogLine(TOLV_W("Reply %d dropped: HWND %x is not another program's window"), static_cast<int>(code),
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(m_current.m_hWindow)));
    return;
  }
  // Only a reply outside any command can find no target yet.
  if (m_hReplyTarget == nullptr) return;

  const HWND target = m_hReplyTarget;
  const SendResult result = m_sender.SendCopyData(target, data, m_nBoundMs);
  const unsigned loggedTarget = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(target));
  // A send the system refuses (the console's window is gone) is lost
  // without a line: a console that ends with commands queued would
  // otherwise fill the log with one line for each.
  if (result.m_eOutcome == SendOutcome::kNotConfirmed) {
    m_log.LogLine(TOLV_W("Reply to HWND %x not confirmed within %d ms"), loggedTarget, static_cast<int>(m_nBoundMs));
  }
}

CommandChannel::CommandChannel(CommandQueue& queue, CommandPoster& poster, CommandLog& log,
                               ConsoleReplies& replies, CommandHandlers& handlers)
    : m_queue(queue), m_poster(poster), m_log(log), m_replies(replies), m_handlers(handlers) {}

LRESULT CommandChannel::ReceiveCommand(WPARAM sender, const COPYDATASTRUCT& data) {
  const CommandSender from = m_replies.NoteSender(sender);
  m_log.LogLine(TOLV_W("Console HWND %x"), static_cast<unsigned>(sender));
  if (data.cbData == 0) return 1;

  const std::uint32_t number = CommandNumber(data.dwData);
  m_queue.Append(CommandEntry(number, data.lpData, data.cbData, from));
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

  TolvData& stream = *entry.m_pStream;
  const ConsoleReplies::CommandScope answering(m_replies, entry.m_sender);
  switch (entry.m_nCommand) {
    case eGWBrowseDepartments:
    case eGWBrowsePCs:
      m_handlers.DoBrowse(stream);
      break;
    case eGWGetIPRanges:
      m_handlers.DoGetIPRanges(stream);
      break;
    case eGWGetMessageRecipients:
      m_handlers.DoGetMessageRecipients(stream);
      break;
    default:
      m_replies.SendReply(kGWFailureReply, nullptr);
      break;
  }

  entry.ReleaseStreamThenCopy();
  if (!m_queue.IsEmpty()) m_poster.PostProcessCommand();
}
