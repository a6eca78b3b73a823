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
  std::uint32_t m_nCode;
  bool m_bHasStream;
  std::vector<std::uint8_t> m_vBytes;
};

struct Transcript {
  std::vector<std::string> m_vEvents;
  std::vector<std::string> m_vLogLines;
  std::vector<Reply> m_vReplies;
  // Live BSTRs during each query call that takes or returns a text, with
  // whether the call took a text in.
  struct Live {
    std::string m_sCall;
    std::int64_t m_nCount;
    bool m_bTakesText;
  };
  std::vector<Live> m_vLive;
};

// Request and reply bytes, written independently of the stream layer.
class Bytes {
 public:
  Bytes& Text(const char* ansi) {
    for (; *ansi != 0; ++ansi) m_vBytes.push_back(static_cast<std::uint8_t>(*ansi));
    m_vBytes.push_back(0);
    return *this;
  }
  Bytes& U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) m_vBytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  Bytes& U64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) m_vBytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  Bytes& Raw(std::initializer_list<std::uint8_t> raw) {
    m_vBytes.insert(m_vBytes.end(), raw);
    return *this;
  }
  // Keeps only the first n bytes.
  Bytes& Cut(std::size_t n) {
    if (n < m_vBytes.size()) m_vBytes.resize(n);
    return *this;
  }
  std::size_t Size() const { return m_vBytes.size(); }
  const std::vector<std::uint8_t>& Get() const { return m_vBytes; }

 private:
  std::vector<std::uint8_t> m_vBytes;
};

// A request as the channel hands it over: a read-only stream over a copy.
class Request {
 public:
  explicit Request(const Bytes& bytes)
      : m_vCopy(bytes.Get()),
        m_stream(m_vCopy.empty() ? nullptr : m_vCopy.data(), static_cast<INT>(m_vCopy.size())) {}
  TolvData& Stream() { return m_stream; }

 private:
  std::vector<BYTE> m_vCopy;
  TolvData m_stream;
};

// The shared recording log, each line also noted in the transcript.
inline RecordingLog TranscriptLog(Transcript& transcript) {
  return RecordingLog([&transcript](const std::string& line) {
    transcript.m_vLogLines.push_back(line);
    transcript.m_vEvents.push_back("log " + line);
  });
}

class RecordingSender final : public ReplySender {
 public:
  explicit RecordingSender(Transcript& transcript) : m_transcript(transcript) {}
  void SendReply(std::uint32_t code, TolvData* stream) override {
    Reply reply{code, stream != nullptr, {}};
    if (stream != nullptr) {
      const BYTE* data = stream->GetData();
      reply.m_vBytes.assign(data, data + stream->GetLength());
    }
    m_transcript.m_vReplies.push_back(reply);
    m_transcript.m_vEvents.push_back("reply " + std::to_string(code));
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
    m_transcript.m_vEvents.push_back(call);
    return S_OK;
  }
  HRESULT TakeText(const char* op, BSTR text) {
    if (text != nullptr) {
      // A real BSTR: its length prefix matches its text.
      EXPECT_EQ(SysStringLen(text), static_cast<UINT>(lstrlenW(text))) << op;
    }
    m_transcript.m_vLive.push_back({op, LiveBstrs(), true});
    return Note(std::string(op) + "(" + Printable(text) + ")");
  }
  void NoteLive(const char* op) { m_transcript.m_vLive.push_back({op, LiveBstrs(), false}); }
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

// Browse. Execute answers m_nExecuteResult and, unless null, hands out a copy
// of m_sResultText (also when it fails: the caller must free it either way).
class FakeFindClients final : public FakeQuery<IFindClientsQuery, IID_IFindClientsQuery> {
 public:
  using FakeQuery::FakeQuery;
  HRESULT m_nExecuteResult = S_OK;
  const WCHAR* m_sResultText = nullptr;
  HRESULT m_nSetterResult = S_OK;

  GATEWAY_FAKE_UNUSED(14, Reserved14, ())
  HRESULT STDMETHODCALLTYPE Execute(BSTR* result) override {
    return ExecuteWithText(result, m_sResultText, m_nExecuteResult);
  }
  HRESULT STDMETHODCALLTYPE SetNumber(LONG number) override {
    Note("SetNumber(" + std::to_string(number) + ")");
    return m_nSetterResult;
  }
  HRESULT STDMETHODCALLTYPE SetFlags(LONG flags) override {
    Note("SetFlags(" + std::to_string(flags) + ")");
    return m_nSetterResult;
  }
  HRESULT STDMETHODCALLTYPE SetNameText(BSTR text) override { return TakeText("SetNameText", text); }
  HRESULT STDMETHODCALLTYPE SetPartialName(BSTR text) override {
    return TakeText("SetPartialName", text);
  }
};

// IP ranges. Execute answers m_nExecuteResult and m_nCount; GetRange(i) answers
// m_vRanges[i], handing out its texts whether it fails or not.
struct FakeRange {
  HRESULT m_nResult;
  const WCHAR* m_sLow;
  const WCHAR* m_sHigh;
  const WCHAR* m_sLabel;
  LONG m_nValue;
};

class FakeGetIPRanges final : public FakeQuery<IGetIPRangesQuery, IID_IGetIPRangesQuery> {
 public:
  using FakeQuery::FakeQuery;
  HRESULT m_nExecuteResult = S_OK;
  LONG m_nCount = 0;
  std::vector<FakeRange> m_vRanges;
  // Record each GetRange in the transcript (off for very long lists).
  bool m_bNoteRanges = true;
  int m_nRangeCalls = 0;

  HRESULT STDMETHODCALLTYPE Execute(LONG* outCount) override {
    Note("Execute");
    *outCount = m_nCount;
    return m_nExecuteResult;
  }
  HRESULT STDMETHODCALLTYPE GetRange(LONG index, BSTR* low, BSTR* high, BSTR* label,
                                     LONG* value) override {
    ++m_nRangeCalls;
    EXPECT_TRUE(*low == nullptr && *high == nullptr && *label == nullptr && *value == 0)
        << "outs not cleared before GetRange(" << index << ")";
    NoteLive("GetRange");
    if (m_bNoteRanges) Note("GetRange(" + std::to_string(index) + ")");
    if (index < 0 || static_cast<std::size_t>(index) >= m_vRanges.size()) {
      ADD_FAILURE() << "GetRange(" << index << ") beyond the fake's ranges";
      return kFailed;
    }
    const FakeRange& range = m_vRanges[static_cast<std::size_t>(index)];
    *low = Allocate(range.m_sLow);
    *high = Allocate(range.m_sHigh);
    *label = Allocate(range.m_sLabel);
    *value = range.m_nValue;
    return range.m_nResult;
  }
  HRESULT STDMETHODCALLTYPE SetFlags(LONG flags) override {
    return Note("SetFlags(" + std::to_string(flags) + ")");
  }
};

class FakeGetMessageRecipientList final
    : public FakeQuery<IGetMessageRecipientListQuery, IID_IGetMessageRecipientListQuery> {
 public:
  using FakeQuery::FakeQuery;
  HRESULT m_nExecuteResult = S_OK;
  const WCHAR* m_sResultText = nullptr;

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
    return ExecuteWithText(result, m_sResultText, m_nExecuteResult);
  }
  HRESULT STDMETHODCALLTYPE SetQueryText(BSTR text) override { return TakeText("SetQueryText", text); }
};

// Hands out one fake object (one reference) when asked for its interface,
// or fails with a given HRESULT, or (m_bNullObject) answers `m_nSuccess` with no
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
  HRESULT m_nFailure = S_OK;
  bool m_bNullObject = false;
  HRESULT m_nSuccess = S_OK;

  HRESULT CreateQuery(const WCHAR* progId, REFIID iid, void** object) override {
    m_transcript.m_vEvents.push_back("create " + Printable(progId));
    *object = nullptr;
    if (m_nFailure < 0) return m_nFailure;
    if (m_bNullObject) return m_nSuccess;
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
  for (const Transcript::Live& live : transcript.m_vLive) {
    EXPECT_LE(live.m_nCount, liveBefore + kKeptInputBstrs) << live.m_sCall << ": BSTRs alive during the call";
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
  Transcript m_transcript;
  Fake m_fake{m_transcript};
  FakeFactory m_factory{m_transcript, m_fake};
  RecordingLog m_log{TranscriptLog(m_transcript)};
  RecordingSender m_sender{m_transcript};
  std::int64_t m_nLiveBefore = LiveBstrs();
  std::optional<GatewayCommands> m_oCommands{std::in_place, m_factory, m_log, m_sender};

  // The kept input texts go with the handlers: none outlives them.
  ~HandlerFixture() {
    m_oCommands.reset();
#if !defined(_WIN32)
    EXPECT_EQ(LiveBstrs(), m_nLiveBefore) << "BSTRs outlived the handlers";
#endif
  }

  void Run(const Bytes& bytes) {
    Request request(bytes);
    ((*m_oCommands).*Handler)(request.Stream());
    ExpectBalanced(m_fake, m_transcript, m_nLiveBefore);
  }
  const Reply& OnlyReply() const {
    EXPECT_EQ(m_transcript.m_vReplies.size(), 1u);
    return m_transcript.m_vReplies.front();
  }
};

}  // namespace gateway_test
