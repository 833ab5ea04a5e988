// The cluster tree and the principal components of the hidden layer at the sizes the Explore
// page meets: 1797 patterns (the digits table) x 100 hidden units, and the activities they are
// built from (the forward pass of every pattern of 64-100-10).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_networks.h"
#include "engine/activity_table.h"
#include "engine/cluster_tree.h"
#include "engine/network_view.h"
#include "engine/principal_components.h"

namespace quorvel::bench {
namespace {

// Activities of a sigmoid layer: values in (0, 1), seeded.
ActivityTable RandomActivities(int rows, int cols) {
  ActivityTable t;
  t.Rows = rows;
  t.Cols = cols;
  std::uint64_t x = 88172645463325252ull;
  for (int r = 0; r < rows; ++r) t.Pattern.push_back(r + 1);
  for (int k = 0; k < rows * cols; ++k) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    t.Values.push_back(static_cast<double>(x >> 11) / 9007199254740992.0);
  }
  return t;
}

void ClusterTreeOf(benchmark::State& bm) {
  const ActivityTable t = RandomActivities(static_cast<int>(bm.range(0)), static_cast<int>(bm.range(1)));
  for (auto _ : bm) {
    ClusterTree tree = BuildClusterTree(t);
    benchmark::DoNotOptimize(tree.Merges.data());
  }
}

void ComponentsOf(benchmark::State& bm) {
  const ActivityTable t = RandomActivities(static_cast<int>(bm.range(0)), static_cast<int>(bm.range(1)));
  for (auto _ : bm) {
    ComponentMap map = MapActivities(t);
    benchmark::DoNotOptimize(map.X.data());
  }
}

// The live table: every pattern's hidden activities from the view's forward pass.
void CollectActivities(benchmark::State& bm) {
  const BenchSize size{"64-100-10 x 1797", 64, 100, 10, 1797};
  auto s = MakeBenchNetwork(size, kIntDev);
  // The response tables a pattern file brings, which the view asks for.
  s->OutputResponses.Allocate(s->NumPatterns, s->NumOutputs);
  s->HiddenResponses.Allocate(s->NumPatterns, s->NumHidden);
  NetworkView view;
  ActivityTable t;
  for (auto _ : bm) {
    if (!CollectHiddenActivities(*s, view, t)) bm.SkipWithError("the view could not present the patterns");
    benchmark::DoNotOptimize(t.Values.data());
  }
}

}  // namespace

BENCHMARK(ClusterTreeOf)->Args({1797, 100})->Args({2000, 100})->Args({1797, 40})->Unit(benchmark::kMillisecond);
BENCHMARK(ComponentsOf)->Args({1797, 100})->Args({3000, 100})->Args({1797, 40})->Args({1797, 300})->Unit(benchmark::kMillisecond);
BENCHMARK(CollectActivities)->Unit(benchmark::kMillisecond);

}  // namespace quorvel::bench

BENCHMARK_MAIN();
