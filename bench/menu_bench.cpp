// Speed of what the post-training menu and the save-results page do with a trained network, each
// beside the pass it is measured against, at 784-1000-10 x 3000:
//  - RecordNetworkResponses beside the measuring pass MeasureNetwork (the same forward passes,
//    plus the recorded activities);
//  - the results report with its default sections (general information, responses, errors,
//    weights), in nanoseconds per table cell, beside the exact signed value text of the same
//    cells one string at a time.
//
// Usage: menu_bench [Google Benchmark flags] [--loops=avx512f|avx2|default]

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>

#include "bench/bench_networks.h"
#include "bench/loops_main.h"
#include "engine/activation.h"
#include "engine/kernels.h"
#include "engine/number_text.h"
#include "engine/record_responses.h"
#include "engine/results_report.h"

namespace quorvel::bench {
namespace {

// The trained-looking networks, built once: 0 is 784-1000-10 x 3000, 1 is 784-100-10 x 3000.
NetworkState& NetworkOf(int index) {
  static std::unique_ptr<NetworkState> made[2];
  if (!made[index]) {
    made[index] = MakeBenchNetwork(index == 0 ? kWideImages : kImages, kIntDev);
    NetworkState& state = *made[index];
    state.OutputResponses.Allocate(state.NumPatterns, state.NumOutputs);
    state.HiddenResponses.Allocate(state.NumPatterns, state.NumHidden);
    RecordNetworkResponses(state);
  }
  return *made[index];
}

NetworkState& WideNetwork() { return NetworkOf(0); }

// Seconds per pattern (shown with an SI prefix: 29.1u is 29.1 microseconds).
void Patterns(benchmark::State& bm, std::int64_t perIteration) {
  bm.counters["time/pattern"] = benchmark::Counter(static_cast<double>(perIteration),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// Argument: 0 for 784-1000-10, 1 for 784-100-10.
void MeasuringPass(benchmark::State& bm) {
  NetworkState& s = NetworkOf(static_cast<int>(bm.range(0)));
  for (auto _ : bm) benchmark::DoNotOptimize(MeasureNetwork(s));
  Patterns(bm, s.NumPatterns);
}

void RecordResponses(benchmark::State& bm) {
  NetworkState& s = NetworkOf(static_cast<int>(bm.range(0)));
  for (auto _ : bm) {
    RecordNetworkResponses(s);
    benchmark::DoNotOptimize(s.TotalSSE);
  }
  Patterns(bm, s.NumPatterns);
}

constexpr ReportSections kDefaultSections{false, true, true, true, true, false, false};

// Table cells of the default sections: responses (outputs and hidden units), errors, and the
// weights with their bias rows.
std::int64_t DefaultSectionCells(const NetworkState& s) {
  const std::int64_t p = s.NumPatterns, i = s.NumInputs, h = s.NumHidden, o = s.NumOutputs;
  return p * (o + h) + p * o + (h + 1) * o + (i + 1) * h;
}

// Seconds per cell (SI prefix: 40n is 40 nanoseconds) and the size of the text.
void PerCell(benchmark::State& bm, std::int64_t cells, std::size_t bytes) {
  bm.counters["time/cell"] = benchmark::Counter(static_cast<double>(cells),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
  bm.counters["bytes"] = static_cast<double>(bytes);
}

void Report(benchmark::State& bm) {
  NetworkState& s = WideNetwork();
  ReportContext context{"18/12/2026", "20:00:00", {}};
  std::size_t bytes = 0;
  for (auto _ : bm) {
    const std::string text = BuildResultsReport(s, kDefaultSections, context);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  PerCell(bm, DefaultSectionCells(s), bytes);
}

// The same cells, each made as a string by the exact conversion and appended with its TAB.
void ExactCells(benchmark::State& bm) {
  NetworkState& s = WideNetwork();
  const NumberSeparators separators;
  std::size_t bytes = 0;
  for (auto _ : bm) {
    std::string out;
    auto cell = [&](double v) { out.append(SignedValueText(v, separators)).push_back('\t'); };
    for (int p = 1; p <= s.NumPatterns; ++p) {
      for (int o = 1; o <= s.NumOutputs; ++o) cell(s.OutputResponses(p, o));
      for (int h = 1; h <= s.NumHidden; ++h) cell(s.HiddenResponses(p, h));
    }
    for (int p = 1; p <= s.NumPatterns; ++p)
      for (int o = 1; o <= s.NumOutputs; ++o) cell(s.TargetPatterns(p, o) - s.OutputResponses(p, o));
    for (int o = 1; o <= s.NumOutputs; ++o) cell(s.OutputUnits[o].Threshold);
    for (int h = 1; h <= s.NumHidden; ++h)
      for (int o = 1; o <= s.NumOutputs; ++o) cell(s.HiddenOutputWeights(h, o));
    for (int h = 1; h <= s.NumHidden; ++h) cell(s.HiddenUnits[h].Threshold);
    for (int i = 1; i <= s.NumInputs; ++i)
      for (int h = 1; h <= s.NumHidden; ++h) cell(s.InputHiddenWeights(i, h));
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  PerCell(bm, DefaultSectionCells(s), bytes);
}

BENCHMARK(MeasuringPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordResponses)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Report)->Unit(benchmark::kMillisecond);
BENCHMARK(ExactCells)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) { return quorvel::bench::RunWithLoopsFlag(argc, argv, "menu_bench"); }
