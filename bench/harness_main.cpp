// Our own timing harness for the same cases where Google Benchmark is not
// available (the Windows build, run under Wine), and natively beside it.
//   stream_bench_harness [--quick] [--min-ms N] [--reps R] [--filter TEXT]
// The variants of one group (the product and its baselines) are timed in
// alternating batches: each is calibrated until one batch lasts at least
// --min-ms, then the group runs --reps rounds of one batch per variant, so
// that drift of this shared machine hits them alike. The median batch gives
// the time per operation. Output, tab-separated:
//   case NAME NS_PER_OP ITERATIONS_PER_BATCH
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/stream_cases.h"

namespace {

double BatchSeconds(const StreamCase& c, long iterations) {
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < iterations; ++i) c.op();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long Calibrate(const StreamCase& c, double minSeconds) {
  long iterations = 1;
  double seconds = BatchSeconds(c, iterations);  // also the warm-up
  while (seconds < minSeconds && iterations < (1L << 30)) {
    iterations *= seconds > 0 && minSeconds / seconds < 8 ? 2 : 8;
    seconds = BatchSeconds(c, iterations);
  }
  return iterations;
}

// The variants of one group, each with its batch size and its batch times.
struct Timed {
  const StreamCase* c;
  long iterations;
  std::vector<double> perOp;
};

void RunGroup(std::vector<Timed>& group, double minSeconds, int reps) {
  for (Timed& t : group) t.iterations = Calibrate(*t.c, minSeconds);
  for (int r = 0; r < reps; ++r) {
    // Rounds alternate the order too, so no variant always runs first.
    for (std::size_t i = 0; i < group.size(); ++i) {
      Timed& t = group[r % 2 == 0 ? i : group.size() - 1 - i];
      t.perOp.push_back(BatchSeconds(*t.c, t.iterations) / static_cast<double>(t.iterations));
    }
  }
  for (Timed& t : group) {
    std::sort(t.perOp.begin(), t.perOp.end());
    std::printf("case\t%s\t%.2f\t%ld\n", t.c->Name().c_str(), t.perOp[t.perOp.size() / 2] * 1e9, t.iterations);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  double minSeconds = 0.05;
  int reps = 5;
  std::string filter;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      quick = true;
    } else if (arg == "--min-ms" && i + 1 < argc) {
      minSeconds = std::atof(argv[++i]) / 1000.0;
    } else if (arg == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--filter" && i + 1 < argc) {
      filter = argv[++i];
    } else {
      std::fprintf(stderr, "usage: stream_bench_harness [--quick] [--min-ms N] [--reps R] [--filter TEXT]\n");
      return 2;
    }
  }
  const std::vector<StreamCase> cases = MakeStreamCases(quick);
  std::vector<std::string> order;  // groups in the order of their first case
  for (const StreamCase& c : cases) {
    if (!filter.empty() && c.Name().find(filter) == std::string::npos) continue;
    if (std::find(order.begin(), order.end(), c.m_sGroup) == order.end()) order.push_back(c.m_sGroup);
  }
  for (const std::string& name : order) {
    std::vector<Timed> group;
    for (const StreamCase& c : cases) {
      if (c.m_sGroup == name && (filter.empty() || c.Name().find(filter) != std::string::npos))
        group.push_back({&c, 1, {}});
    }
    RunGroup(group, minSeconds, reps);
  }
  return 0;
}
