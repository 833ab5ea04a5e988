// Repeated runs as quorvel-train makes them: 64 runs of xor.net (value units, 2 hidden, rate 0.01)
// until every output is a hit, on 1 to 16 threads (wall time), and one such run alone in patterns
// per second, to set beside engine_bench's TrainEpochAndMeasure figure for 2-2-1 value units.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cli/options.h"
#include "cli/training_setup.h"
#include "engine/repeated_runs.h"

namespace quorvel::bench {
namespace {

constexpr int kRuns = 64;

// xor.net made ready as `quorvel-train xor.net --type value` makes it (epoch limit 1000, both rules).
NetworkState XorPrototype() {
  cli::Options options;
  options.PatternFile = std::string(QUORVEL_EXAMPLES) + "/xor.net";
  options.NetworkType = "Value";
  NetworkState state;
  const SetupResult setup = cli::PrepareFreshStart(state, options);
  if (!setup.Ok) {
    std::fprintf(stderr, "%s\n", setup.Message.c_str());
    std::abort();
  }
  return state;
}

// Argument: threads (0: one per processor, as quorvel-train does by default). The same 64 seeds
// every iteration, so every thread count does the same work. The worker pool's threads are
// started in the first iteration and parked between the others, as they are between the batches
// of one program; ThreadsStartAndJoin shows what starting them costs.
void RepeatedXorRuns(benchmark::State& bm) {
  const NetworkState prototype = XorPrototype();
  const std::atomic<bool> cancel{false};
  std::int64_t patterns = 0;
  for (auto _ : bm) {
    const auto outcomes = TrainRepeatedRuns(prototype, kRuns, 1, static_cast<int>(bm.range(0)), {}, cancel);
    for (const RepeatedRunOutcome& o : outcomes) patterns += std::int64_t{o.Epochs} * prototype.NumPatterns;
    benchmark::DoNotOptimize(outcomes.data());
  }
  bm.counters["patterns/s"] = benchmark::Counter(static_cast<double>(patterns), benchmark::Counter::kIsRate);
}

// One run of the batch (seed 1) on this thread: training epochs with their measuring passes.
void OneXorRun(benchmark::State& bm) {
  const NetworkState prototype = XorPrototype();
  const std::atomic<bool> cancel{false};
  NetworkState state;
  std::int64_t patterns = 0;
  for (auto _ : bm) {
    bm.PauseTiming();
    state = prototype;
    bm.ResumeTiming();
    const RepeatedRunOutcome o = TrainOneRun(state, 1, cancel);
    patterns += std::int64_t{o.Epochs} * prototype.NumPatterns;
  }
  bm.counters["patterns/s"] = benchmark::Counter(static_cast<double>(patterns), benchmark::Counter::kIsRate);
}

// Starting and joining one thread per processor but this one, each doing nothing: what a batch
// paid before the pool, and what the first batch of a program still pays.
void ThreadsStartAndJoin(benchmark::State& bm) {
  const int helpers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) - 1;
  for (auto _ : bm) {
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(helpers));
    for (int i = 0; i < helpers; ++i) threads.emplace_back([] {});
    for (auto& t : threads) t.join();
  }
}

BENCHMARK(RepeatedXorRuns)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ThreadsStartAndJoin)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(OneXorRun)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel::bench

BENCHMARK_MAIN();
