// Fakes for driving the gateway handlers on any host.
//
// Everything the handlers touch writes into one Transcript: each query
// operation (with its text, "null" for a null BSTR), each log message and
// each reply, in the order they happened. The fakes also note how many BSTRs
// were alive during each call (host only: the host layer counts them) and
// check that every text they receive is a real BSTR.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "channel/command_channel.h"
#include "gateway/gateway_commands.h"
#include "gateway/query_factory.h"
#include "gateway/query_interfaces.h"
#include "platform/win32.h"
#include "stream/codepage_stream.h"
#include "tests/support/log_doubles.h"
#include "tests/support/query_stub.h"
#include "tests/support/wide_text.h"

namespace gateway_test {

inline constexpr HRESULT kFailed = static_cast<HRESULT>(0x80004005u);  // E_FAIL
inline constexpr HRESULT kOtherFailure = static_cast<HRESULT>(0x8000FFFFu);

// Live BSTRs, or -1 where the platform does not tell.
inline std::int64_t LiveBstrs() {
#if defined(_WIN32)
  return -1;
#else
  return HostLiveBstrCount();
#endif
}

struct Reply {
  std::uint32_t code;
  bool hasStream;
  std::vector<std::uint8_t> bytes;
};

struct Transcript {
  std::vector<std::string> events;
  std::vector<std::string> logLines;
  std::vector<Reply> replies;
  // Live BSTRs during each query call that takes or returns a text, with
  // whether the call took a text in.
  struct Live {
    std::string call;
    std::int64_t count;
    bool takesText;
  };
  std::vector<Live> live;
};

// Request and reply bytes, written independently of the stream layer.
class Bytes {
 public:
  Bytes& Text(const char* ansi) {
    for (; *ansi != 0; ++ansi) m_bytes.push_back(static_cast<std::uint8_t>(*ansi));
    m_bytes.push_back(0);
    return *this;
  }
  Bytes& U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  Bytes& U64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  Bytes& Raw(std::initializer_list<std::uint8_t> raw) {
    m_bytes.insert(m_bytes.end(), raw);
    return *this;
  }
  // Keeps only the first n bytes.
  Bytes& Cut(std::size_t n) {
    if (n < m_bytes.size()) m_bytes.resize(n);
    return *this;
  }
  std::size_t Size() const { return m_bytes.size(); }
  const std::vector<std::uint8_t>& Get() const { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
};

// A request as the channel hands it over: a read-only stream over a copy.
class Request {
 public:
  explicit Request(const Bytes& bytes)
      : m_copy(bytes.Get()),
        m_stream(m_copy.empty() ? nullptr : m_copy.data(), static_cast<INT>(m_copy.size())) {}
  TolvData& Stream() { return m_stream; }

 private:
  std::vector<BYTE> m_copy;
  TolvData m_stream;
};

// The shared recording log, each line also noted in the transcript.
inline RecordingLog TranscriptLog(Transcript& transcript) {
  return RecordingLog([&transcript](const std::string& line) {
    transcript.logLines.push_back(line);
    transcript.events.push_back("log " + line);
  });
}

class RecordingSender final : public ReplySender {
 public:
  explicit RecordingSender(Transcript& transcript) : m_transcript(transcript) {}
  void SendReply(std::uint32_t code, TolvData* stream) override {
    Reply reply{code, stream != nullptr, {}};
    if (stream != nullptr) {
      const BYTE* data = stream->GetData();
      reply.bytes.assign(data, data + stream->GetLength());
    }
    m_transcript.replies.push_back(reply);
    m_transcript.events.push_back("reply " + std::to_string(code));
  }

 private:
  Transcript& m_transcript;
};

// What every fake query shares: IUnknown with a reference count (0 until
// the factory hands the object out), and the recording.
class FakeQueryBase {
 public:
  explicit FakeQueryBase(Transcript& transcript) : m_transcript(transcript) {}
  ULONG References() const { return m_nRefs; }
  // The reference that creation gives the caller.
  void HandOut() { ++m_nRefs; }

 protected:
  HRESULT Note(const std::string& call) {
    m_transcript.events.push_back(call);
    return S_OK;
  }
  HRESULT TakeText(const char* op, BSTR text) {
    if (text != nullptr) {
      // A real BSTR: its length prefix matches its text.
      EXPECT_EQ(SysStringLen(text), static_cast<UINT>(lstrlenW(text))) << op;
    }
    m_transcript.live.push_back({op, LiveBstrs(), true});
    return Note(std::string(op) + "(" + Printable(text) + ")");
  }
  void NoteLive(const char* op) { m_transcript.live.push_back({op, LiveBstrs(), false}); }
  ULONG AddRefImpl() {
    Note("AddRef");
    return ++m_nRefs;
  }
  ULONG ReleaseImpl() {
    Note("Release");
    EXPECT_GT(m_nRefs, 0u) << "released more often than referenced";
    return m_nRefs > 0 ? --m_nRefs : 0;
  }
  static BSTR Allocate(const WCHAR* text) { return text != nullptr ? SysAllocString(text) : nullptr; }
  // An Execute that hands out a copy of `text` (unless null), whatever it answers.
  HRESULT ExecuteWithText(BSTR* result, const WCHAR* text, HRESULT answer) {
    EXPECT_EQ(*result, nullptr) << "out text not null on entry";
    NoteLive("Execute");
    Note("Execute");
    *result = Allocate(text);
    return answer;
  }

  Transcript& m_transcript;
  ULONG m_nRefs = 0;
};

#define GATEWAY_FAKE_UNUSED(place, name, params) \
  HRESULT STDMETHODCALLTYPE name() override { return Note(#name); }

// One fake query interface: IUnknown for its own IID and IUnknown, and every
// shared place recorded (tests/support/query_stub.h).
template <class I, const IID& kIid>
class FakeQuery : public QueryStub<I, FakeQuery<I, kIid>>, public FakeQueryBase {
 public:
  using FakeQueryBase::FakeQueryBase;
  using Interface = I;
  static const IID& Iid() { return kIid; }

  HRESULT OnQueryInterface(REFIID iid, void** out) {
    Note("QueryInterface");
    if (IsEqualGUID(iid, kIid) || IsEqualGUID(iid, IID_IUnknown)) {
      *out = static_cast<I*>(this);
      AddRefImpl();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG OnAddRef() { return AddRefImpl(); }
  ULONG OnRelease() { return ReleaseImpl(); }
  HRESULT OnUnused(const char* place) { return Note(place); }
  HRESULT OnText(const char* setter, BSTR text) { return TakeText(setter, text); }
};

// Browse. Execute answers executeResult and, unless null, hands out a copy
// of resultText (also when it fails: the caller must free it either way).
class FakeFindClients final : public FakeQuery<IFindClientsQuery, IID_IFindClientsQuery> {
 public:
  using FakeQuery::FakeQuery;
  HRESULT executeResult = S_OK;
  const WCHAR* resultText = nullptr;
  HRESULT setterResult = S_OK;

  GATEWAY_FAKE_UNUSED(14, Reserved14, ())
  HRESULT STDMETHODCALLTYPE Execute(BSTR* result) override {
    return ExecuteWithText(result, resultText, executeResult);
  }
  HRESULT STDMETHODCALLTYPE SetNumber(LONG number) override {
    Note("SetNumber(" + std::to_string(number) + ")");
    return setterResult;
  }
  HRESULT STDMETHODCALLTYPE SetFlags(LONG flags) override {
    Note("SetFlags(" + std::to_string(flags) + ")");
    return setterResult;
  }
  HRESULT STDMETHODCALLTYPE SetNameText(BSTR text) override { return TakeText("SetNameText", text); }
  HRESULT STDMETHODCALLTYPE SetPartialName(BSTR text) override {
    return TakeText("SetPartialName", text);
  }
};

// IP ranges. Execute answers executeResult and count; GetRange(i) answers
// ranges[i], handing out its texts whether it fails or not.
struct FakeRange {
  HRESULT result;
  const WCHAR* low;
  const WCHAR* high;
  const WCHAR* label;
  LONG value;
};

class FakeGetIPRanges final : public FakeQuery<IGetIPRangesQuery, IID_IGetIPRangesQuery> {
 public:
  using FakeQuery::FakeQuery;
  HRESULT executeResult = S_OK;
  LONG count = 0;
  std::vector<FakeRange> ranges;
  // Record each GetRange in the transcript (off for very long lists).
  bool noteRanges = true;
  int rangeCalls = 0;

  HRESULT STDMETHODCALLTYPE Execute(LONG* outCount) override {
    Note("Execute");
    *outCount = count;
    return executeResult;
  }
  HRESULT STDMETHODCALLTYPE GetRange(LONG index, BSTR* low, BSTR* high, BSTR* label,
                                     LONG* value) override {
    ++rangeCalls;
    EXPECT_TRUE(*low == nullptr && *high == nullptr && *label == nullptr && *value == 0)
        << "outs not cleared before GetRange(" << index << ")";
    NoteLive("GetRange");
    if (noteRanges) Note("GetRange(" + std::to_string(index) + ")");
    if (index < 0 || static_cast<std::size_t>(index) >= ranges.size()) {
      ADD_FAILURE() << "GetRange(" << index << ") beyond the fake's ranges";
      return kFailed;
    }
    const FakeRange& range = ranges[static_cast<std::size_t>(index)];
    *low = Allocate(range.low);
    *high = Allocate(range.high);
    *label = Allocate(range.label);
    *value = range.value;
    return range.result;
  }
  HRESULT STDMETHODCALLTYPE SetFlags(LONG flags) override {
    return Note("SetFlags(" + std::to_string(flags) + ")");
  }
};

class FakeGetMessageRecipientList final
    : public FakeQuery<IGetMessageRecipientListQuery, IID_IGetMessageRecipientListQuery> {
 public:
  using FakeQuery::FakeQuery;
  HRESULT executeResult = S_OK;
  const WCHAR* resultText = nullptr;

  GATEWAY_FAKE_UNUSED(12, Reserved12, ())
  GATEWAY_FAKE_UNUSED(13, Reserved13, ())
  GATEWAY_FAKE_UNUSED(14, Reserved14, ())
  GATEWAY_FAKE_UNUSED(15, Reserved15, ())
  GATEWAY_FAKE_UNUSED(16, Reserved16, ())
  GATEWAY_FAKE_UNUSED(17, Reserved17, ())
  GATEWAY_FAKE_UNUSED(18, Reserved18, ())
  GATEWAY_FAKE_UNUSED(19, Reserved19, ())
  GATEWAY_FAKE_UNUSED(20, Reserved20, ())
  GATEWAY_FAKE_UNUSED(21, Reserved21, ())
  GATEWAY_FAKE_UNUSED(22, Reserved22, ())
  HRESULT STDMETHODCALLTYPE Execute(BSTR* result) override {
    return ExecuteWithText(result, resultText, executeResult);
  }
  HRESULT STDMETHODCALLTYPE SetQueryText(BSTR text) override { return TakeText("SetQueryText", text); }
};

// Hands out one fake object (one reference) when asked for its interface,
// or fails with a given HRESULT, or (nullObject) answers `success` with no
// object at all. Notes each creation in the transcript.
class FakeFactory final : public QueryFactory {
 public:
  template <class Fake>
  FakeFactory(Transcript& transcript, Fake& fake)
      : m_transcript(transcript),
        m_fake(fake),
        m_pInterface(static_cast<typename Fake::Interface*>(&fake)),
        m_iid(Fake::Iid()) {
    static_assert(std::is_base_of_v<FakeQueryBase, Fake>);
  }
  HRESULT failure = S_OK;
  bool nullObject = false;
  HRESULT success = S_OK;

  HRESULT CreateQuery(const WCHAR* progId, REFIID iid, void** object) override {
    m_transcript.events.push_back("create " + Printable(progId));
    *object = nullptr;
    if (failure < 0) return failure;
    if (nullObject) return success;
    if (!IsEqualGUID(iid, m_iid)) return E_NOINTERFACE;
    m_fake.HandOut();
    *object = m_pInterface;
    return S_OK;
  }

 private:
  Transcript& m_transcript;
  FakeQueryBase& m_fake;
  void* m_pInterface;
  IID m_iid;
};

// The handlers keep one BSTR per input place of a request (texts 1 to 4 and
// the last text) from one command to the next: no more may be alive.
inline constexpr std::int64_t kKeptInputBstrs = 5;

// The checks every handler run must pass, whatever the row: each query
// reference given out was released; on the host no BSTR beyond the kept
// input places outlives the run or is alive during any call.
inline void ExpectBalanced(const FakeQueryBase& fake, const Transcript& transcript,
                           std::int64_t liveBefore) {
  EXPECT_EQ(fake.References(), 0u) << "query object not released exactly once";
#if !defined(_WIN32)
  EXPECT_GE(LiveBstrs(), liveBefore) << "BSTRs freed twice";
  EXPECT_LE(LiveBstrs(), liveBefore + kKeptInputBstrs) << "BSTRs leaked";
  for (const Transcript::Live& live : transcript.live) {
    EXPECT_LE(live.count, liveBefore + kKeptInputBstrs) << live.call << ": BSTRs alive during the call";
  }
#else
  (void)transcript;
  (void)liveBefore;
#endif
}

// One handler run against one fake: the handler under test is `Handler`,
// given the request's stream; every run ends with the balance checks.
template <class Fake, void (GatewayCommands::*Handler)(TolvData&)>
struct HandlerFixture {
  Transcript transcript;
  Fake fake{transcript};
  FakeFactory factory{transcript, fake};
  RecordingLog log{TranscriptLog(transcript)};
  RecordingSender sender{transcript};
  std::int64_t liveBefore = LiveBstrs();
  std::optional<GatewayCommands> commands{std::in_place, factory, log, sender};

  // The kept input texts go with the handlers: none outlives them.
  ~HandlerFixture() {
    commands.reset();
#if !defined(_WIN32)
    EXPECT_EQ(LiveBstrs(), liveBefore) << "BSTRs outlived the handlers";
#endif
  }

  void Run(const Bytes& bytes) {
    Request request(bytes);
    ((*commands).*Handler)(request.Stream());
    ExpectBalanced(fake, transcript, liveBefore);
  }
  const Reply& OnlyReply() const {
    EXPECT_EQ(transcript.replies.size(), 1u);
    return transcript.replies.front();
  }
};

}  // namespace gateway_test
