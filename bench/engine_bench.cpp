// Speed of the forward pass and of one training epoch with its measuring pass, in patterns per
// second, on generated networks of three sizes with sigmoid and with value units.

#include <benchmark/benchmark.h>

#include <string_view>

#include "bench/bench_networks.h"
#include "bench/loops_main.h"
#include "engine/activation.h"
#include "engine/kernels.h"
#include "engine/training_epoch.h"

namespace quorvel::bench {
namespace {

const BenchSize* const kSizes[] = {&kXor, &kDigits, &kImages, &kDigitsOneLess, &kXorLong};
const std::string_view kBenchTypes[] = {kIntDev, kValue};

// Arguments: size index, type index.
void ForwardPass(benchmark::State& bm) {
  const BenchSize& size = *kSizes[bm.range(0)];
  auto s = MakeBenchNetwork(size, kBenchTypes[bm.range(1)]);
  std::int64_t patterns = 0;
  int p = 1;
  for (auto _ : bm) {
    ComputeForwardPass(*s, p);
    benchmark::DoNotOptimize(s->OutputUnits[1].Error);
    p = p == size.patterns ? 1 : p + 1;
    ++patterns;
  }
  bm.counters["patterns/s"] = benchmark::Counter(static_cast<double>(patterns), benchmark::Counter::kIsRate);
  bm.SetLabel(std::string(size.name) + " " + std::string(kBenchTypes[bm.range(1)]));
}

// One epoch (a forward pass and a learning step per pattern) plus the measuring pass over all
// patterns, as the training run does every epoch.
void TrainEpochAndMeasure(benchmark::State& bm) {
  const BenchSize& size = *kSizes[bm.range(0)];
  auto s = MakeBenchNetwork(size, kBenchTypes[bm.range(1)]);
  std::int64_t patterns = 0;
  for (auto _ : bm) {
    const Measurement m = quorvel::TrainEpochAndMeasure(*s);
    benchmark::DoNotOptimize(m);
    patterns += size.patterns;
  }
  bm.counters["patterns/s"] = benchmark::Counter(static_cast<double>(patterns), benchmark::Counter::kIsRate);
  bm.SetLabel(std::string(size.name) + " " + std::string(kBenchTypes[bm.range(1)]));
}

BENCHMARK(ForwardPass)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}});
BENCHMARK(TrainEpochAndMeasure)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) { return quorvel::bench::RunWithLoopsFlag(argc, argv, "engine_bench"); }
