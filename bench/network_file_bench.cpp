// The network file at the sizes we measure: writing a trained network's text, and reading it
// back into a NetworkFile (the numbers in shortest round-trip form, parsed with from_chars).

#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_networks.h"
#include "engine/network_file.h"

namespace quorvel::bench {
namespace {

// The benchmark argument indexes this array: 0 is kXor and 3 is kWideImages. DenseRange(0, 3)
// includes both ends, so a change in the number of entries needs the same change in both
// registrations below.
const BenchSize* const kSizes[] = {&kXor, &kDigits, &kImages, &kWideImages};

std::string TextOf(const BenchSize& size) {
  const auto state = MakeBenchNetwork(size, kIntDev);
  PatternFileRecord record;
  record.Name = "bench.net";
  record.Sha256 = std::string(64, '0');
  return NetworkFileText(*state, record);
}

// The network and the record are built before the loop, so only NetworkFileText and the release of
// its string are timed.
void WriteNetwork(benchmark::State& run) {
  const BenchSize& size = *kSizes[run.range(0)];
  const auto state = MakeBenchNetwork(size, kIntDev);
  PatternFileRecord record;
  record.Name = "bench.net";
  record.Sha256 = std::string(64, '0');
  std::size_t bytes = 0;
  for (auto _ : run) {
    const std::string text = NetworkFileText(*state, record);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  run.SetLabel(size.name);
  // bytes is the length of the last text, and the network does not change between passes, so this
  // product gives the throughput.
  run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations() * bytes));
}

// The text is made once, untimed. Each pass parses into a new NetworkFile, so building and
// destroying that object counts towards the measured time.
void ReadNetwork(benchmark::State& run) {
  const BenchSize& size = *kSizes[run.range(0)];
  const std::string text = TextOf(size);
  for (auto _ : run) {
    NetworkFile file;
    const NetworkFileResult read = ReadNetworkText(text, "bench.qnet", file);
    if (!read) run.SkipWithError(read.Message.c_str());
    benchmark::DoNotOptimize(file.Network.InputHiddenWeights.Row(0));
  }
  run.SetLabel(size.name);
  run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations() * text.size()));
}

BENCHMARK(WriteNetwork)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadNetwork)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel::bench

BENCHMARK_MAIN();
