// The process's own share of a command, without the window system and COM:
// the real intake, queue, dispatch, log numbering and gateway handlers over
// stand-ins for the list box, the window (post and send) and the agent's
// query objects. Built on both targets; natively it is what a profiler
// (valgrind --tool=callgrind) looks at.
//
//   channel_path [--commands N] [--sizes 64,4096,...] [--ranges N] [--only COMMAND]
//
// Output, tab-separated, per command and request size:
//   path COMMAND SIZE NS_PER_COMMAND MEMCPY_NS
// MEMCPY_NS is the same run's time to copy the request and reply bytes once
// each: the least any channel must do with them.
#include <algorithm>
#include <deque>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_requests.h"
#include "gateway/gateway_commands.h"
#include "gateway/query_interfaces.h"
#include "platform/win32.h"
#include "shell/command_channel.h"
#include "shell/command_log.h"
#include "text/tolv_string.h"

namespace {

using namespace bench_requests;

bool SameText(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

BSTR Copy(const std::basic_string<WCHAR>& text) { return SysAllocString(text.c_str()); }

std::basic_string<WCHAR> Wide(const char* text) { return std::basic_string<WCHAR>(text, text + std::strlen(text)); }

// Reference counting shared by the stand-in queries.
template <typename Interface>
class Counted : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, m_iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetText1(BSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetText2(BSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetText3(BSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetText4(BSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetFlags(LONG) override { return S_OK; }

 protected:
  explicit Counted(const IID& iid) : m_iid(iid) {}
  virtual ~Counted() = default;

 private:
  IID m_iid;
  ULONG m_refs = 0;
};

// The sample agent's eight PCs.
const std::basic_string<WCHAR>& PcList() {
  static const std::basic_string<WCHAR> list = [] {
    std::basic_string<WCHAR> text;
    for (const char* name : {"SALES-01", "SALES-02", "WHS-01", "ENG-BUILD", "ENG-LAB-7", "CAFE-KASSE", "LACZ-01",
                             "KADRY-01"})
      text += Wide(name) + static_cast<WCHAR>('\n');
    return text;
  }();
  return list;
}

class FindClients final : public Counted<IFindClientsQuery> {
 public:
  FindClients() : Counted(IID_IFindClientsQuery) {}
  HRESULT STDMETHODCALLTYPE Execute(BSTR* result) override {
    *result = Copy(PcList());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetNumber(LONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetNameText(BSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetPartialName(BSTR) override { return S_OK; }
};

int g_ranges = 4;  // the sample agent has four

class IpRanges final : public Counted<IGetIPRangesQuery> {
 public:
  IpRanges() : Counted(IID_IGetIPRangesQuery) {}
  HRESULT STDMETHODCALLTYPE Execute(LONG* count) override {
    *count = g_ranges;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRange(LONG index, BSTR* low, BSTR* high, BSTR* label, LONG* value) override {
    *low = Copy(Wide("10.20.0.1"));
    *high = Copy(Wide("10.20.0.99"));
    *label = Copy(Wide("Warehouse"));
    *value = index;
    return S_OK;
  }
};

class StandInFactory final : public QueryFactory {
 public:
  HRESULT CreateQuery(const WCHAR* progId, REFIID iid, void** object) override {
    IUnknown* made = nullptr;
    if (SameText(progId, kFindClientsQueryProgId)) made = new FindClients;
    if (SameText(progId, kGetIPRangesQueryProgId)) made = new IpRanges;
    if (made == nullptr) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    made->AddRef();
    const HRESULT result = made->QueryInterface(iid, object);
    made->Release();
    return result;
  }
};

// A list box that keeps its lines (copied, as LB_ADDSTRING does), up to 500.
class KeptLines final : public LogListView {
 public:
  int Count() override { return static_cast<int>(m_lines.size()); }
  void DeleteFirst() override { m_lines.pop_front(); }
  void Append(const WCHAR* line) override { m_lines.emplace_back(line); }
  void Reset() override { m_lines.clear(); }
  void Repaint() override {}

 private:
  std::deque<std::basic_string<WCHAR>> m_lines;
};

// The window: posts are counted, replies are copied once (as the system
// copies a WM_COPYDATA into the receiver).
class LoopWindow final : public ChannelWindow {
 public:
  void PostProcessCommand() override { ++m_posted; }
  void SendCopyData(HWND, const COPYDATASTRUCT& data) override {
    m_reply.assign(static_cast<const BYTE*>(data.lpData), static_cast<const BYTE*>(data.lpData) + data.cbData);
    m_replyCode = static_cast<std::uint32_t>(data.dwData);
    ++m_replies;
  }
  LRESULT DefaultProcessing(UINT, WPARAM, LPARAM) override { return 0; }
  UINT ProcessCommandMessage() const override { return 0xC123; }
  HWND OwnWindow() const override { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x20000)); }

  int m_posted = 0;
  long m_replies = 0;
  std::uint32_t m_replyCode = 0;
  std::vector<BYTE> m_reply;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::vector<std::size_t> ParseSizes(const char* text) {
  std::vector<std::size_t> sizes;
  for (const char* p = text; *p;) {
    sizes.push_back(static_cast<std::size_t>(std::strtoul(p, nullptr, 10)));
    p = std::strchr(p, ',');
    if (p == nullptr) break;
    ++p;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  long commands = 20000;
  std::string only;  // one command kind, for a profile
  std::vector<std::size_t> sizes = {64, 4096, 65536, 1048576};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--commands") == 0) {
      commands = std::max(1L, std::atol(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--sizes") == 0) {
      sizes = ParseSizes(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--ranges") == 0) {
      g_ranges = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--only") == 0) {
      only = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: channel_path [--commands N] [--sizes 64,4096,...] [--ranges N] [--only COMMAND]\n");
      return 2;
    }
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "usage: channel_path [--commands N] [--sizes 64,4096,...] [--ranges N] [--only COMMAND]\n");
    return 2;
  }

  KeptLines lines;
  NumberedLog log(lines);
  LoopWindow window;
  CommandQueue queue;
  CommandChannel channel(queue, window, log);
  StandInFactory factory;
  GatewayCommands handlers(factory, log, channel);
  channel.SetHandlers(&handlers);
  const WPARAM console = 0x1234;

  struct Kind {
    Command kind;
    const char* name;
    std::uint32_t number;
    std::uint32_t expectedCode;
  };
  const Kind kinds[] = {{Command::kBrowse, "browse", 1, kRequestedReplyCode},
                        {Command::kIpRanges, "ipranges", 2, kRequestedReplyCode},
                        {Command::kUnknown, "unknown", 3, kFailureCode}};
  for (const Kind& kind : kinds) {
    if (!only.empty() && only != kind.name) continue;
    for (std::size_t size : sizes) {
      if (size < kRequestFrame + kBrowseWhatLength) return 2;
      std::vector<std::uint8_t> request = BuildRequest(kind.kind, size);
      const COPYDATASTRUCT data{kind.number, static_cast<DWORD>(request.size()), request.data()};
      // Big payloads: fewer commands, about the same bytes in all.
      const long count = std::max(1L, std::min(commands, static_cast<long>((64L << 20) / static_cast<long>(size))));
      const auto start = std::chrono::steady_clock::now();
      for (long i = 0; i < count; ++i) {
        channel.ReceiveCommand(console, data);
        while (window.m_posted > 0) {
          --window.m_posted;
          channel.ProcessCommand();
        }
      }
      const double perCommand = Seconds(start) / static_cast<double>(count);
      if (window.m_replyCode != kind.expectedCode) {
        std::fprintf(stderr, "%s: reply code %u, expected %u\n", kind.name, window.m_replyCode, kind.expectedCode);
        return 1;
      }
      // Baseline: copy the request in and the reply out once each.
      std::vector<std::uint8_t> in(request.size()), out(window.m_reply.size());
      const std::vector<BYTE> reply = window.m_reply;
      const long copies = count * 20;
      const auto copyStart = std::chrono::steady_clock::now();
      for (long i = 0; i < copies; ++i) {
        std::memcpy(in.data(), request.data(), request.size());
        if (!reply.empty()) std::memcpy(out.data(), reply.data(), reply.size());
        asm volatile("" : : "g"(in.data()), "g"(out.data()) : "memory");
      }
      const double perCopy = Seconds(copyStart) / static_cast<double>(copies);
      std::printf("path\t%s\t%zu\t%.1f\t%.1f\n", kind.name, size, perCommand * 1e9, perCopy * 1e9);
      std::fflush(stdout);
    }
  }
  return 0;
}
