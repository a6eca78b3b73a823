// The process's own share of a command, without the window system and COM:
// the real intake, queue, dispatch, log numbering and gateway handlers over
// stand-ins for the list box, the window (post and send) and the agent's
// query objects. Built on both targets; natively it is what a profiler
// (valgrind --tool=callgrind) looks at.
//
//   channel_path [--commands N] [--sizes 64,4096,...] [--only COMMAND] [--faults-tag WORD]
// --only runs that command alone and leaves out the copy baseline, so that a
// profile sees nothing but the process's own work.
//
// Output, tab-separated, per command and request size:
//   path COMMAND SIZE NS_PER_COMMAND COPY_NS PLAIN_MEMCPY_NS MINFLT MAJFLT
// COPY_NS is the same run's time to copy the request and the reply once
// each, from and into buffers of their own as the system copies them: the
// least any channel must do with those bytes. PLAIN_MEMCPY_NS checks it: one
// memcpy of as many bytes between two ready buffers. Both are the median of
// several rounds, each into buffers touched before the clock starts.
// MINFLT and MAJFLT are the page faults per command of this process while
// the commands ran (-1 where they cannot be read). Under Wine this process's
// Linux process is found by its command line, which must then end with
// --faults-tag and a word no other process's command line ends with.
#include <algorithm>
#include <deque>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_requests.h"
#include "bench/proc_stat.h"
#if defined(_WIN32)
#include "bench/linux_faults_win.h"
#endif
#include "bench/standin_queries.h"
#include "channel/command_channel.h"
#include "channel/command_log.h"
#include "gateway/gateway_commands.h"
#include "gateway/query_interfaces.h"
#include "platform/win32.h"
#include "tests/support/channel_fakes.h"
#include "tests/support/log_doubles.h"
#include "text/tolv_string.h"

namespace {

using namespace bench_requests;

// The one console of the measurement.
DWORD TheConsole(HWND) { return 2; }

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A buffer of `bytes` that starts on a page and whose every page has been
// written, so that no copy into it is timed with its first-touch faults.
class TouchedBuffer {
 public:
  explicit TouchedBuffer(std::size_t bytes) : m_vStorage(bytes + 4096, 0x5A) {
    const auto at = reinterpret_cast<std::uintptr_t>(m_vStorage.data());
    m_pData = m_vStorage.data() + ((4096 - at % 4096) % 4096);
  }
  std::uint8_t* Data() { return m_pData; }

 private:
  std::vector<std::uint8_t> m_vStorage;
  std::uint8_t* m_pData;
};

// The median over `rounds` of the time per call of `copy`, called `calls` times a round.
template <class Copy>
double MedianSecondsPerCall(long calls, int rounds, Copy copy) {
  std::vector<double> perCall;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) copy();
    perCall.push_back(Seconds(start) / static_cast<double>(calls));
  }
  std::sort(perCall.begin(), perCall.end());
  return perCall[perCall.size() / 2];
}

void Opaque(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

// This process's page faults so far, or nothing.
class OwnFaults {
 public:
  explicit OwnFaults(const std::string& tag) {
#if defined(_WIN32)
    if (!tag.empty()) m_oLinux = LinuxProcessFaults::FindByLastWord(std::wstring(tag.begin(), tag.end()));
#else
    static_cast<void>(tag);
#endif
  }
  std::optional<FaultCounts> Read() const {
#if defined(_WIN32)
    return m_oLinux ? m_oLinux->Read() : std::nullopt;
#else
    return ReadOwnFaults();
#endif
  }

 private:
#if defined(_WIN32)
  std::optional<LinuxProcessFaults> m_oLinux;
#endif
};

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
  std::string faultsTag;
  std::vector<std::size_t> sizes = {64, 4096, 65536, 1048576};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--commands") == 0) {
      commands = std::max(1L, std::atol(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--sizes") == 0) {
      sizes = ParseSizes(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--only") == 0) {
      only = argv[i + 1];
    } else if (std::strcmp(argv[i], "--faults-tag") == 0) {
      faultsTag = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: channel_path [--commands N] [--sizes 64,4096,...] [--only COMMAND] [--faults-tag WORD]\n");
      return 2;
    }
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "usage: channel_path [--commands N] [--sizes 64,4096,...] [--only COMMAND] [--faults-tag WORD]\n");
    return 2;
  }

  const OwnFaults ownFaults(faultsTag);
  KeptLinesView lines;
  NumberedLog log(lines);
  // Posts are counted; each reply is copied once, as the system copies a
  // WM_COPYDATA into the receiver, into one record that is reused.
  CountingPoster poster;
  RecordingCopyDataSender sender(RecordingCopyDataSender::kLatestSend);
  const RuledOwnership ownership(&TheConsole);
  CommandQueue queue;
  ConsoleReplies replies(sender, ownership, log, kReplyBoundMs);
  standin::Creation creation;
  ProgIdQueryFactory factory(creation);
  GatewayCommands handlers(factory, log, replies);
  CommandChannel channel(queue, poster, log, replies, handlers);
  const WPARAM console = 0x1234;

  struct Kind {
    Command kind;
    const char* name;
    std::uint32_t number;
    std::uint32_t expectedCode;
  };
  static_assert(FindCommand(3) == nullptr, "3 is kept without a row as the bench's unknown command");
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
      const auto faultsBefore = ownFaults.Read();
      const auto start = std::chrono::steady_clock::now();
      for (long i = 0; i < count; ++i) {
        channel.ReceiveCommand(console, data);
        while (poster.m_nPending > 0) {
          --poster.m_nPending;
          channel.ProcessCommand();
        }
      }
      const double perCommand = Seconds(start) / static_cast<double>(count);
      const auto faultsAfter = ownFaults.Read();
      const std::uint32_t replyCode = sender.m_vSent.empty() ? 0 : static_cast<std::uint32_t>(sender.m_vSent.back().m_nCode);
      if (replyCode != kind.expectedCode) {
        std::fprintf(stderr, "%s: reply code %u, expected %u\n", kind.name, replyCode, kind.expectedCode);
        return 1;
      }
      // Baseline: the request copied in and the reply copied out once each.
      const std::vector<BYTE> reply = sender.m_vSent.back().m_vBytes;
      const std::size_t total = request.size() + reply.size();
      TouchedBuffer in(request.size()), out(reply.size()), plainFrom(total), plainTo(total);
      std::memcpy(plainFrom.Data(), request.data(), request.size());
      const long copies = only.empty() ? std::max(1L, count * 4) : 0;
      double perCopy = 0, perPlainCopy = 0;
      if (copies > 0) {
        perCopy = MedianSecondsPerCall(copies, 5, [&] {
          std::memcpy(in.Data(), request.data(), request.size());
          if (!reply.empty()) std::memcpy(out.Data(), reply.data(), reply.size());
          Opaque(in.Data());
          Opaque(out.Data());
        });
        perPlainCopy = MedianSecondsPerCall(copies, 5, [&] {
          std::memcpy(plainTo.Data(), plainFrom.Data(), total);
          Opaque(plainTo.Data());
        });
      }
      const bool faultsKnown = faultsBefore && faultsAfter;
      const double commandsRun = static_cast<double>(count);
      std::printf(
          "path\t%s\t%zu\t%.1f\t%.1f\t%.1f\t%.2f\t%.2f\n", kind.name, size, perCommand * 1e9, perCopy * 1e9,
          perPlainCopy * 1e9,
          faultsKnown ? static_cast<double>(faultsAfter->m_nMinor - faultsBefore->m_nMinor) / commandsRun : -1.0,
          faultsKnown ? static_cast<double>(faultsAfter->m_nMajor - faultsBefore->m_nMajor) / commandsRun : -1.0);
      std::fflush(stdout);
    }
  }
  return 0;
}
