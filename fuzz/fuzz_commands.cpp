// Command sequences through the real channel and handlers.
//
// The input becomes a series of events on the process's one thread: a
// WM_COPYDATA from one of a few console windows or from a window of the
// process itself (any command number, any payload, cbData 0 included), the delivery of a process-command message, a
// post lost to a full message queue, and, while a reply is being sent, the
// console's next command arriving inside that send. The queue, dispatch, log
// and handlers are the product's (tolv_channel, tolv_gateway, creation by
// ProgID included); only the window system, the two COM creation calls and
// the gateway agent's query objects are fakes, and they answer from the
// input too: creation failures, HRESULTs, counts, and result texts that may
// be null, non-ASCII, hold surrogates or NULs, or run to thousands
// of code units (within a budget per input).
//
// What must hold, checked after every event:
//   - no fail-stop (one reached from outside input is a defect);
//   - every handled command gets exactly its replies: none for command 5
//     that succeeded, one otherwise, with the code, the echoed fields and
//     the layout that its request and the query's outcome call for; cbData 0
//     is never queued and never answered;
//   - each reply goes to the console window that sent the latest
//     WM_COPYDATA, and a command from our own window gets none;
//   - a process-command message is pending whenever a command is queued,
//     also when a post was lost to a full message queue;
//   - no BSTR and no query object outlives the command that made it;
//   - the log hands its list no null line, no line of 256 units or more,
//     no more than 500 lines, and no delete from an empty list.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "channel/command_channel.h"
#include "channel/command_log.h"
#include "console/wire_codec.h"
#include "fuzz/fuzz_support.h"
#include "gateway/gateway_commands.h"
#include "gateway/query_factory.h"
#include "gateway/query_interfaces.h"
#include "platform/win32.h"
#include "stream/codepage_stream.h"
#include "tests/support/channel_fakes.h"
#include "tests/support/lenient_reader.h"
#include "tests/support/log_doubles.h"
#include "tests/support/query_stub.h"

namespace {

// A command number below this one is named by one byte of the input, so
// every row of the command table is tried often; other numbers seldom.
constexpr std::uint32_t kSmallNumbers = 16;
constexpr bool EveryRowIsSmall() {
  for (const CommandRow& row : kCommandTable) {
    if (row.m_nNumber >= kSmallNumbers) return false;
  }
  return true;
}
static_assert(EveryRowIsSmall(), "a command number the harness would seldom try");

// ---------------------------------------------------------------------------
// The three numbers every browse and IP range request carries after its four texts.
struct RequestNumbers {
  std::uint64_t value;
  std::uint32_t replyCode;
  std::uint32_t echo;  // objData for browse, the echo value for IP ranges
};

RequestNumbers ReadRequestNumbers(const std::vector<std::uint8_t>& payload) {
  // As tolerantly as the handlers read them (empty texts and zeros past the
  // end), but without the stream layer.
  LenientReader model(payload);
  for (int i = 0; i < 4; ++i) model.SkipText();
  RequestNumbers numbers{};
  numbers.value = model.Number(8);
  numbers.replyCode = static_cast<std::uint32_t>(model.Number(4));
  numbers.echo = static_cast<std::uint32_t>(model.Number(4));
  return numbers;
}

// A reply's layout, read strictly: a terminated text, the 64-bit and 32-bit
// echoes of the request, then exactly `texts` further terminated texts and
// nothing more.
bool ReplyHasLayout(const std::vector<std::uint8_t>& reply, const RequestNumbers& numbers, int texts) {
  gwconsole::WireReader reader(reply);
  std::string text;
  std::uint64_t value = 0;
  std::uint32_t echo = 0;
  if (!reader.AnsiText(text) || !reader.U64(value) || !reader.U32(echo)) return false;
  if (value != numbers.value || echo != numbers.echo) return false;
  for (int i = 0; i < texts; ++i) {
    if (!reader.AnsiText(text)) return false;
  }
  return reader.Complete();
}

// ---------------------------------------------------------------------------
// The gateway agent, answering from the input.
class Agent {
 public:
  explicit Agent(FuzzedDataProvider& input) : m_input(input) {}

  HRESULT Result() {
    switch (m_input.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
      case 1:
      case 2:
        return S_OK;
      case 3:
        return static_cast<HRESULT>(1);  // S_FALSE: a success too
      case 4:
        return static_cast<HRESULT>(0x80004005u);
      case 5:
        return static_cast<HRESULT>(0x80070057u);
      default:
        return m_input.ConsumeIntegral<HRESULT>();
    }
  }

  // A text out of the agent: null, empty, a few arbitrary code units (NULs
  // and lone surrogates included), or a long run past every fixed buffer.
  BSTR Text() {
    switch (m_input.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
        return nullptr;
      case 1:
        return SysAllocString(TOLV_W(""));
      case 2:
      case 3: {
        const std::size_t units = m_input.ConsumeIntegralInRange<std::size_t>(0, 40);
        BSTR text = Allocate(units);
        for (std::size_t i = 0; i < units; ++i) text[i] = static_cast<WCHAR>(m_input.ConsumeIntegral<std::uint16_t>());
        return text;
      }
      case 4: {
        const auto unit = static_cast<WCHAR>(m_input.ConsumeIntegralInRange<std::uint16_t>(1, 0xFFFF));
        const std::size_t units = LongUnits(m_input.ConsumeIntegralInRange<std::size_t>(200, kLongTextUnits));
        BSTR text = Allocate(units);
        for (std::size_t i = 0; i < units; ++i) text[i] = unit;
        return text;
      }
      default: {
        // Non-ASCII the ANSI code page lacks, next to letters it has.
        static const WCHAR kMixed[] = {0x00E9, 0x0142, 0x041E, 0x958B, 0xD83D, 0xDE00, 0x0041, 0x007C, 0x000A};
        const std::size_t units = LongUnits(m_input.ConsumeIntegralInRange<std::size_t>(1, 3000));
        BSTR text = Allocate(units);
        for (std::size_t i = 0; i < units; ++i) text[i] = kMixed[i % (sizeof kMixed / sizeof kMixed[0])];
        return text;
      }
    }
  }

  // Enough rows to carry the range list past its first buffer with the long
  // texts; more would only repeat the same rows.
  static constexpr LONG kMostRanges = 16;

  LONG Count() {
    switch (m_input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        return m_input.ConsumeIntegral<LONG>() | static_cast<LONG>(0x80000000u);  // negative
      case 1:
        return 0;
      default:
        return m_input.ConsumeIntegralInRange<LONG>(1, kMostRanges);
    }
  }

  // What the newest command's query did, for the reply oracle.
  bool m_bCreated = false;
  HRESULT m_nExecuted = E_FAIL;
  int m_nLiveObjects = 0;

 private:
  // A long text crosses the fixed buffers on its way (the 256-character log
  // line, the range list's first 4,096 bytes) at kLongTextUnits. Ranges of
  // three such texts in each of eight commands would convert millions of units
  // per input and only slow the search, so one input gets kLongTextBudget
  // units of them; past it a text is as long as the budget left, down to
  // empty.
  static constexpr std::size_t kLongTextUnits = 4608;
  static constexpr std::size_t kLongTextBudget = kLongTextUnits;

  // A BSTR of `units` code units, filled in place by the caller.
  static BSTR Allocate(std::size_t units) {
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(units));
    FUZZ_CHECK(text != nullptr);
    return text;
  }

  std::size_t LongUnits(std::size_t wanted) {
    const std::size_t units = wanted < m_nLongUnitsLeft ? wanted : m_nLongUnitsLeft;
    m_nLongUnitsLeft -= units;
    return units;
  }

  FuzzedDataProvider& m_input;
  std::size_t m_nLongUnitsLeft = kLongTextBudget;
};

// Every query: one reference from creation, deleted at its last release;
// texts given in must be real BSTRs. Places 3 to 6 and the four text setters
// are alike in all three interfaces (tests/support/query_stub.h).
template <class Interface>
class QueryBase : public QueryStub<Interface, QueryBase<Interface>> {
 public:
  explicit QueryBase(Agent& agent) : m_agent(agent) { ++m_agent.m_nLiveObjects; }
  virtual ~QueryBase() { --m_agent.m_nLiveObjects; }

  HRESULT OnQueryInterface(REFIID, void** out) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG OnAddRef() { return ++m_nRefs; }
  ULONG OnRelease() {
    FUZZ_CHECK(m_nRefs > 0);
    const ULONG left = --m_nRefs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT OnUnused(const char*) { return Unused(); }
  HRESULT OnText(const char*, BSTR text) {
    // The handlers never pass a null BSTR: every string they hold has a buffer.
    FUZZ_CHECK(text != nullptr);
    FUZZ_CHECK(SysStringLen(text) == static_cast<UINT>(lstrlenW(text)));
    return m_agent.Result();
  }

 protected:
  HRESULT Unused() { return E_NOTIMPL; }

  Agent& m_agent;

 private:
  ULONG m_nRefs = 1;
};

// A query whose Execute hands out a text.
template <class Interface>
class TextQuery : public QueryBase<Interface> {
 public:
  using QueryBase<Interface>::QueryBase;
  HRESULT STDMETHODCALLTYPE Execute(BSTR* result) override {
    FUZZ_CHECK(result != nullptr && *result == nullptr);
    // A text may come out with a failure too: the caller frees it either way.
    *result = this->m_agent.Text();
    this->m_agent.m_nExecuted = this->m_agent.Result();
    return this->m_agent.m_nExecuted;
  }
};

class FindClients final : public TextQuery<IFindClientsQuery> {
 public:
  using TextQuery::TextQuery;
  HRESULT STDMETHODCALLTYPE Reserved14() override { return Unused(); }
  HRESULT STDMETHODCALLTYPE SetNumber(LONG) override { return m_agent.Result(); }
  HRESULT STDMETHODCALLTYPE SetFlags(LONG) override { return m_agent.Result(); }
  HRESULT STDMETHODCALLTYPE SetNameText(BSTR text) override { return this->OnText("SetNameText", text); }
  HRESULT STDMETHODCALLTYPE SetPartialName(BSTR text) override { return this->OnText("SetPartialName", text); }
};

class GetIPRanges final : public QueryBase<IGetIPRangesQuery> {
 public:
  using QueryBase::QueryBase;
  HRESULT STDMETHODCALLTYPE Execute(LONG* count) override {
    FUZZ_CHECK(count != nullptr);
    m_nCount = m_agent.Count();
    *count = m_nCount;
    m_agent.m_nExecuted = m_agent.Result();
    return m_agent.m_nExecuted;
  }
  HRESULT STDMETHODCALLTYPE GetRange(LONG index, BSTR* low, BSTR* high, BSTR* label, LONG* value) override {
    FUZZ_CHECK(index >= 0 && index < m_nCount);
    FUZZ_CHECK(*low == nullptr && *high == nullptr && *label == nullptr && *value == 0);
    *low = m_agent.Text();
    *high = m_agent.Text();
    *label = m_agent.Text();
    *value = static_cast<LONG>(m_agent.Result());
    return m_agent.Result();
  }
  HRESULT STDMETHODCALLTYPE SetFlags(LONG) override { return m_agent.Result(); }

 private:
  LONG m_nCount = 0;
};

class GetRecipients final : public TextQuery<IGetMessageRecipientListQuery> {
 public:
  using TextQuery::TextQuery;
  HRESULT STDMETHODCALLTYPE Reserved12() override { return Unused(); }
  HRESULT STDMETHODCALLTYPE Reserved13() override { return Unused(); }
  HRESULT STDMETHODCALLTYPE Reserved14() override { return Unused(); }
  HRESULT STDMETHODCALLTYPE Reserved15() override { return Unused(); }
  HRESULT STDMETHODCALLTYPE Reserved16() override { return Unused(); }
  HRESULT STDMETHODCALLTYPE Reserved17() override { return Unused(); }
  HRESULT STDMETHODCALLTYPE Reserved18() override { return Unused(); }
  HRESULT STDMETHODCALLTYPE Reserved19() override { return Unused(); }
  HRESULT STDMETHODCALLTYPE Reserved20() override { return Unused(); }
  HRESULT STDMETHODCALLTYPE Reserved21() override { return Unused(); }
  HRESULT STDMETHODCALLTYPE Reserved22() override { return Unused(); }
  HRESULT STDMETHODCALLTYPE SetQueryText(BSTR text) override { return this->OnText("SetQueryText", text); }
};

const CLSID kResolvedClass = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

bool IsProgId(const std::basic_string<WCHAR>& progId, const WCHAR* wanted) { return progId == wanted; }

// The platform's two creation steps under the product's own creation by
// ProgID (ProgIdQueryFactory): resolving the ProgID and creating the
// instance, each of which may fail, and a failed creation may leave rubbish
// in its out place, which must not be used; a creation may also report
// success and hand out no object.
class Creation final : public ComCreation {
 public:
  Creation(FuzzedDataProvider& input, Agent& agent) : m_input(input), m_agent(agent) {}

  HRESULT ResolveProgId(const WCHAR* progId, CLSID* clsid) override {
    FUZZ_CHECK(progId != nullptr && clsid != nullptr);
    m_sProgId = progId;
    m_agent.m_bCreated = false;
    m_agent.m_nExecuted = E_FAIL;
    if (m_input.ConsumeIntegralInRange<int>(0, 15) == 0) {
      return static_cast<HRESULT>(0x800401F3u);  // CO_E_CLASSSTRING: not registered
    }
    *clsid = kResolvedClass;
    return S_OK;
  }

  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) override {
    FUZZ_CHECK(IsEqualGUID(clsid, kResolvedClass));
    FUZZ_CHECK(outer == nullptr && context == kQueryClassContext && object != nullptr);
    switch (m_input.ConsumeIntegralInRange<int>(0, 15)) {
      case 0:
        // Refused creation, with something left behind in the out place.
        *object = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xDEADBEEF));
        return static_cast<HRESULT>(0x80040111u);  // CLASS_E_CLASSNOTAVAILABLE
      case 1:
        // Success reported without an object: a failed creation all the same.
        *object = nullptr;
        return S_FALSE;
      default:
        break;
    }
    // Each ProgID is asked for its own interface.
    if (IsEqualGUID(iid, IID_IFindClientsQuery)) {
      FUZZ_CHECK(IsProgId(m_sProgId, kFindClientsQueryProgId));
      *object = static_cast<IFindClientsQuery*>(new FindClients(m_agent));
    } else if (IsEqualGUID(iid, IID_IGetIPRangesQuery)) {
      FUZZ_CHECK(IsProgId(m_sProgId, kGetIPRangesQueryProgId));
      *object = static_cast<IGetIPRangesQuery*>(new GetIPRanges(m_agent));
    } else if (IsEqualGUID(iid, IID_IGetMessageRecipientListQuery)) {
      FUZZ_CHECK(IsProgId(m_sProgId, kGetMessageRecipientListQueryProgId));
      *object = static_cast<IGetMessageRecipientListQuery*>(new GetRecipients(m_agent));
    } else {
      fuzz::Finding("query asked for an unknown interface");
    }
    m_agent.m_bCreated = true;
    return S_OK;
  }

 private:
  FuzzedDataProvider& m_input;
  Agent& m_agent;
  std::basic_string<WCHAR> m_sProgId;
};

// ---------------------------------------------------------------------------
// The console side and the window system.

// The process's own window is no other program's.
HWND OwnWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x20000)); }
DWORD NoProgram(HWND) { return 0; }

HWND ConsoleWindow(std::uint8_t which) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10010 + 0x10 * which)); }
constexpr DWORD kConsoleProgram = 0x100;
constexpr DWORD kOtherProgram = 0x200;
DWORD ProgramOfConsole(std::uint8_t which) { return which < 2 ? kConsoleProgram : kOtherProgram; }
// The first two console windows are one program's, the third another's.
RuledOwnership ConsoleOwnership() {
  return RuledOwnership(&NoProgram, {{ConsoleWindow(0), kConsoleProgram},
                                     {ConsoleWindow(1), kConsoleProgram},
                                     {ConsoleWindow(2), kOtherProgram}});
}

class Harness {
 public:
  explicit Harness(FuzzedDataProvider& input)
      : m_input(input),
        m_agent(input),
        m_creation(input, m_agent),
        m_factory(m_creation),
        m_log(m_view),
        m_console(m_sender, m_ownership, m_log, kReplyBoundMs),
        m_commands(m_factory, m_log, m_console),
        m_channel(m_queue, m_poster, m_log, m_console, m_commands) {
    // A post can be lost when the thread's queue is at its quota, which takes
    // other posts already waiting; the re-post after each command covers it.
    m_poster.m_loseIf = [this] { return LosePost(); };
    m_sender.m_answer = [this](const SentCopyData& sent) { return OnSend(sent); };
  }

  // Eight events hold a queue several commands deep, a post lost while
  // another is pending, all three senders and, inside a reply's send, the
  // next command (which is not counted among the eight). A longer series
  // repeats those states at a higher cost for every input: sixteen ran at
  // half the executions per second.
  static constexpr int kMostEvents = 8;

  void Run() {
    int events = 0;
    while (m_input.remaining_bytes() > 0 && events++ < kMostEvents) {
      switch (m_input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
        case 1:
          Intake();
          break;
        default:
          Deliver();
          break;
      }
      CheckBetweenEvents();
    }
    // The loop goes on turning: every pending message is delivered.
    while (m_poster.m_nPending > 0) {
      Deliver();
      CheckBetweenEvents();
    }
    FUZZ_CHECK(m_model.empty() && m_queue.IsEmpty());
  }

  bool LosePost() { return m_input.ConsumeIntegralInRange<int>(0, 7) == 0; }

  // Inside a reply's send (the sender has recorded it): check it, maybe take
  // the console's next command, and say whether it was confirmed in time (the
  // channel goes on either way).
  SendResult OnSend(const SentCopyData& sent) {
    FUZZ_CHECK(m_bHandling);
    FUZZ_CHECK(sent.m_hTarget == LatestSenderOf(m_nHandlingProgram));
    FUZZ_CHECK((sent.m_nSize == 0) == sent.m_bNullData);
    if (m_input.ConsumeIntegralInRange<int>(0, 3) == 0) Intake();
    switch (m_input.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        return SendResult{SendOutcome::kNotConfirmed, 1460};
      case 1:
        return SendResult{SendOutcome::kFailed, 1400};
      default:
        return SendResult{SendOutcome::kDelivered, 0};
    }
  }

 private:
  struct Pending {
    std::uint32_t number;
    std::vector<std::uint8_t> payload;
    DWORD program;  // the console's program; 0 for our own window
  };

  // One byte names the number itself: below 0xF0 its low four bits (every
  // row of the command table and the numbers between them), else any number
  // from the next four. A seed keeps its meaning when rows are added.
  std::uint32_t CommandNumber() {
    const auto pick = m_input.ConsumeIntegral<std::uint8_t>();
    if (pick >= 0xF0) return m_input.ConsumeIntegral<std::uint32_t>();
    return pick % kSmallNumbers;
  }


  void Intake() {
    const std::uint8_t which = m_input.ConsumeIntegralInRange<std::uint8_t>(0, 3);
    const bool answerable = which < 3;
    const HWND sender = answerable ? ConsoleWindow(which) : OwnWindow();
    const std::uint32_t number = CommandNumber();
    std::vector<std::uint8_t> payload =
        m_input.ConsumeBytes<std::uint8_t>(m_input.ConsumeIntegralInRange<std::size_t>(0, 1500));
    // The sender's buffer is its own, exactly cbData long: an over-read shows.
    std::vector<std::uint8_t> senderBuffer(payload);
    COPYDATASTRUCT data{};
    data.dwData = number;
    data.cbData = static_cast<DWORD>(senderBuffer.size());
    data.lpData = senderBuffer.empty() ? nullptr : senderBuffer.data();
    const std::size_t postsSeenBefore = m_poster.m_nPosts;
    FUZZ_CHECK(m_channel.ReceiveCommand(reinterpret_cast<WPARAM>(sender), data) == 1);
    const DWORD program = answerable ? ProgramOfConsole(which) : 0;
    if (answerable) LatestSenderOf(program) = sender;
    // Each program's target is its own latest window, whoever spoke since.
    FUZZ_CHECK(m_console.ReplyTargetOf(kConsoleProgram) == LatestSenderOf(kConsoleProgram));
    FUZZ_CHECK(m_console.ReplyTargetOf(kOtherProgram) == LatestSenderOf(kOtherProgram));
    if (payload.empty()) {
      FUZZ_CHECK(m_poster.m_nPosts == postsSeenBefore);  // nothing queued, nothing posted
    } else {
      FUZZ_CHECK(m_poster.m_nPosts == postsSeenBefore + 1);
      m_model.push_back({number, std::move(payload), program});
    }
    // Scribbling on the sender's buffer after the send must not reach the queue.
    if (!senderBuffer.empty()) std::memset(senderBuffer.data(), 0xA5, senderBuffer.size());
  }

  void Deliver() {
    if (m_poster.m_nPending > 0) --m_poster.m_nPending;
    if (m_bHandling) fuzz::Finding("process-command handled inside a command");
    const std::size_t repliesBefore = m_sender.m_vSent.size();
    const bool hadCommand = !m_model.empty();
    Pending command{};
    if (hadCommand) {
      command = std::move(m_model.front());
      m_model.pop_front();
    }
    m_agent.m_bCreated = false;
    m_agent.m_nExecuted = E_FAIL;
    m_bHandling = true;
    m_nHandlingProgram = hadCommand ? command.program : 0;
    m_channel.ProcessCommand();
    m_bHandling = false;

    // The handlers keep one BSTR per input place (five), and no more.
    FUZZ_CHECK(HostLiveBstrCount() - m_nBstrsAtStart <= 5);
    FUZZ_CHECK(m_agent.m_nLiveObjects == 0);
    const std::size_t replies = m_sender.m_vSent.size() - repliesBefore;
    if (!hadCommand || command.program == 0) {
      FUZZ_CHECK(replies == 0);
      return;
    }
    const bool succeeded = m_agent.m_bCreated && m_agent.m_nExecuted >= 0;
    switch (command.number) {
      case eGWBrowseDepartments:
      case eGWBrowsePCs: {
        FUZZ_CHECK(replies == 1);
        const SentCopyData& reply = m_sender.m_vSent.back();
        const RequestNumbers numbers = ReadRequestNumbers(command.payload);
        FUZZ_CHECK(reply.m_nCode == (succeeded ? numbers.replyCode : kGWFailureReply));
        // Success: result text and partial name follow; failure: nothing.
        FUZZ_CHECK(!reply.m_bNullData && ReplyHasLayout(reply.m_vBytes, numbers, succeeded ? 2 : 0));
        break;
      }
      case eGWGetIPRanges: {
        FUZZ_CHECK(replies == 1);
        const SentCopyData& reply = m_sender.m_vSent.back();
        const RequestNumbers numbers = ReadRequestNumbers(command.payload);
        if (succeeded) {
          FUZZ_CHECK(reply.m_nCode == numbers.replyCode);
          // The range list and text 5 follow.
          FUZZ_CHECK(!reply.m_bNullData && ReplyHasLayout(reply.m_vBytes, numbers, 2));
        } else {
          FUZZ_CHECK(reply.m_nCode == kGWFailureReply && reply.m_bNullData);
        }
        break;
      }
      case eGWGetMessageRecipients:
        if (succeeded) {
          FUZZ_CHECK(replies == 0);
        } else {
          FUZZ_CHECK(replies == 1);
          FUZZ_CHECK(m_sender.m_vSent.back().m_nCode == kGWFailureReply && m_sender.m_vSent.back().m_bNullData);
        }
        break;
      default:
        FUZZ_CHECK(replies == 1);
        FUZZ_CHECK(m_sender.m_vSent.back().m_nCode == kGWFailureReply && m_sender.m_vSent.back().m_bNullData);
        break;
    }
    // Only the latest reply is of interest; keep memory flat over long inputs.
    m_sender.m_vSent.clear();
  }

  void CheckBetweenEvents() {
    FUZZ_CHECK(m_view.m_vFaults.empty());
    FUZZ_CHECK(m_model.empty() == m_queue.IsEmpty());
    // A queued command with no message on its way would never be handled.
    if (!m_model.empty()) FUZZ_CHECK(m_poster.m_nPending > 0);
  }

  FuzzedDataProvider& m_input;
  Agent m_agent;
  Creation m_creation;
  ProgIdQueryFactory m_factory;
  // The list under the process's own numbered log, which notes whatever
  // breaks the log's promises to it.
  KeptLinesView m_view;
  NumberedLog m_log;
  CountingPoster m_poster;
  RecordingCopyDataSender m_sender;
  RuledOwnership m_ownership = ConsoleOwnership();
  CommandQueue m_queue;
  ConsoleReplies m_console;
  std::int64_t m_nBstrsAtStart = HostLiveBstrCount();
  GatewayCommands m_commands;
  CommandChannel m_channel;
  std::deque<Pending> m_model;
  HWND& LatestSenderOf(DWORD program) { return program == kConsoleProgram ? m_hLatestConsole : m_hLatestOther; }

  HWND m_hLatestConsole = nullptr;
  HWND m_hLatestOther = nullptr;
  DWORD m_nHandlingProgram = 0;
  bool m_bHandling = false;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetFailStopHook(&fuzz::AbortOnFailStop);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Harness harness(input);
  harness.Run();
  return 0;
}
