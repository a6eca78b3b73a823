// Our own timing harness for the same cases where Google Benchmark is not
// available (the Windows build, run under Wine).
//   stream_bench_harness [--quick] [--min-ms N] [--reps R] [--filter TEXT]
// Each case is calibrated until one batch lasts at least --min-ms, then timed
// in --reps batches; the median batch gives the time per operation. Output,
// tab-separated: case NAME NS_PER_OP ITERATIONS_PER_BATCH.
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
  for (const StreamCase& c : MakeStreamCases(quick)) {
    const std::string name = c.Name();
    if (!filter.empty() && name.find(filter) == std::string::npos) continue;
    long iterations = 1;
    double seconds = BatchSeconds(c, iterations);  // also the warm-up
    while (seconds < minSeconds && iterations < (1L << 30)) {
      iterations *= seconds > 0 && minSeconds / seconds < 8 ? 2 : 8;
      seconds = BatchSeconds(c, iterations);
    }
    std::vector<double> perOp;
    for (int r = 0; r < reps; ++r) perOp.push_back(BatchSeconds(c, iterations) / static_cast<double>(iterations));
    std::sort(perOp.begin(), perOp.end());
    std::printf("case\t%s\t%.2f\t%ld\n", name.c_str(), perOp[perOp.size() / 2] * 1e9, iterations);
    std::fflush(stdout);
  }
  return 0;
}
