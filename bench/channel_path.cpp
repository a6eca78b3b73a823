// The process's own share of a command, without the window system and COM:
// the real intake, queue, dispatch, log numbering and gateway handlers over
// stand-ins for the list box, the window (post and send) and the agent's
// query objects. Built on both targets; natively it is what a profiler
// (valgrind --tool=callgrind) looks at.
//
//   channel_path [--commands N] [--sizes 64,4096,...] [--only COMMAND]
// --only runs that command alone and leaves out the copy baseline, so that a
// profile sees nothing but the process's own work.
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
#include "bench/standin_queries.h"
#include "gateway/gateway_commands.h"
#include "gateway/query_interfaces.h"
#include "platform/win32.h"
#include "shell/command_channel.h"
#include "shell/command_log.h"
#include "tests/support/log_doubles.h"
#include "text/tolv_string.h"

namespace {

using namespace bench_requests;

// The window: posts are counted, replies are copied once (as the system
// copies a WM_COPYDATA into the receiver).
class LoopWindow final : public ChannelWindow, public CopyDataSender, public WindowOwnership {
 public:
  void PostProcessCommand() override { ++m_posted; }
  SendResult SendCopyData(HWND, const COPYDATASTRUCT& data, DWORD) override {
    m_reply.assign(static_cast<const BYTE*>(data.lpData), static_cast<const BYTE*>(data.lpData) + data.cbData);
    m_replyCode = static_cast<std::uint32_t>(data.dwData);
    ++m_replies;
    return SendResult{SendOutcome::kDelivered, 0};
  }
  LRESULT DefaultProcessing(UINT, WPARAM, LPARAM) override { return 0; }
  UINT ProcessCommandMessage() const override { return 0xC123; }
  // The one console of the measurement.
  bool IsAnotherProgramsWindow(HWND) const override { return true; }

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
    } else if (std::strcmp(argv[i], "--only") == 0) {
      only = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: channel_path [--commands N] [--sizes 64,4096,...] [--only COMMAND]\n");
      return 2;
    }
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "usage: channel_path [--commands N] [--sizes 64,4096,...] [--only COMMAND]\n");
    return 2;
  }

  KeptLinesView lines;
  NumberedLog log(lines);
  LoopWindow window;
  CommandQueue queue;
  ConsoleReplies replies(window, window, log, kReplyBoundMs);
  ProgIdQueryFactory factory = standin::MakeFactory();
  GatewayCommands handlers(factory, log, replies);
  CommandChannel channel(queue, window, log, replies, handlers);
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
      const long copies = only.empty() ? count * 20 : 0;
      const auto copyStart = std::chrono::steady_clock::now();
      for (long i = 0; i < copies; ++i) {
        std::memcpy(in.data(), request.data(), request.size());
        if (!reply.empty()) std::memcpy(out.data(), reply.data(), reply.size());
        asm volatile("" : : "g"(in.data()), "g"(out.data()) : "memory");
      }
      const double perCopy = copies == 0 ? 0.0 : Seconds(copyStart) / static_cast<double>(copies);
      std::printf("path\t%s\t%zu\t%.1f\t%.1f\n", kind.name, size, perCommand * 1e9, perCopy * 1e9);
      std::fflush(stdout);
    }
  }
  return 0;
}
