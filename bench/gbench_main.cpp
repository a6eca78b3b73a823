// Native driver: every stream and string case as a Google Benchmark.
//   stream_bench [--quick] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/stream_cases.h"

// Takes out --quick, which only MakeStreamCases knows, and hands every other argument, argv[0]
// included, to Google Benchmark.
int main(int argc, char** argv) {
  bool quick = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  // The registered lambdas keep references to its elements, so the vector must not grow or move
  // after registration.
  static std::vector<StreamCase> cases = MakeStreamCases(quick);
  for (const StreamCase& c : cases) {
    benchmark::RegisterBenchmark(c.Name().c_str(), [&c](benchmark::State& state) {
      for (auto _ : state) c.op();
    });
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  // Initialize has removed the flags it knows and lowered count.
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
