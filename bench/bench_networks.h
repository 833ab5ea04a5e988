#pragma once
// Networks and pattern sets for the benchmarks: generated data of the sizes we measure.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/network_state.h"
#include "engine/start_values.h"
#include "engine/training_run.h"

namespace quorvel::bench {

struct BenchSize {
  const char* name;
  int inputs, hidden, outputs, patterns;
};

// 2-2-1 on the four XOR patterns; 64-32-10 on as many patterns as a set of 8x8 digit images;
// 784-100-10 on 3000 patterns of 28x28 images (3000 x 10 target values fit the 16-bit hit count).
inline constexpr BenchSize kXor{"2-2-1 x 4", 2, 2, 1, 4};
inline constexpr BenchSize kDigits{"64-32-10 x 1797", 64, 32, 10, 1797};
inline constexpr BenchSize kImages{"784-100-10 x 3000", 784, 100, 10, 3000};
// The XOR patterns repeated 1024 times: the per-pattern cost of 2-2-1 without the fixed cost of an
// epoch (reseed, pattern order, setting up the passes), which 4 patterns pay every 4 patterns.
inline constexpr BenchSize kXorLong{"2-2-1 x 4096", 2, 2, 1, 4096};
// One hidden unit fewer than kDigits: lanes 0..31 against 1..32 (32 units fill whole lines, so
// their loops skip slot 0), the same number of vectors; a gap between the two would show a cost
// outside the vectors.
inline constexpr BenchSize kDigitsOneLess{"64-31-10 x 1797", 64, 31, 10, 1797};
// The same images through a wide hidden layer: what the post-training menu and the report meet.
inline constexpr BenchSize kWideImages{"784-1000-10 x 3000", 784, 1000, 10, 3000};

// Generated pattern values: XOR for 2-2-1; otherwise dense inputs in [0, 1) and one-hot targets.
// The same call gives the same values, so both sides of a comparison train on the same data.
inline void FillBenchPatterns(NetworkState& s, const BenchSize& size) {
  s.NumInputs = size.inputs;
  s.NumHidden = size.hidden;
  s.NumOutputs = size.outputs;
  s.NumPatterns = size.patterns;
  s.NumTargetValues = size.outputs * size.patterns;
  s.InputPatterns.Allocate(size.patterns, size.inputs);
  s.TargetPatterns.Allocate(size.patterns, size.outputs);
  s.PatternOrder.assign(static_cast<std::size_t>(size.patterns) + 1, 0);
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (int p = 1; p <= size.patterns; ++p) {
    if (size.inputs == 2 && size.outputs == 1) {
      const int a = (p - 1) & 1, b = ((p - 1) >> 1) & 1;
      s.InputPatterns(p, 1) = a;
      s.InputPatterns(p, 2) = b;
      s.TargetPatterns(p, 1) = a ^ b;
      continue;
    }
    for (int i = 1; i <= size.inputs; ++i) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      s.InputPatterns(p, i) = static_cast<double>(x >> 11) * 0x1p-53;
    }
    s.TargetPatterns(p, 1 + (p - 1) % size.outputs) = 1.0;
  }
}

// A network of `networkType` units on the generated patterns, start weights in [-0.1, 0.1] from a
// fixed seed, the type's usual learning rate, shuffled order, trained thresholds.
inline std::unique_ptr<NetworkState> MakeBenchNetwork(const BenchSize& size, std::string_view networkType) {
  auto s = std::make_unique<NetworkState>();
  FillBenchPatterns(*s, size);
  AllocateNetwork(*s);
  s->NetworkType = std::string(networkType);
  ApplyNetworkType(*s);
  s->LearningRate = DefaultLearningRate(networkType);
  s->WeightStartMin = 0.0;
  s->WeightStartMax = 0.1;
  s->WeightStartSign = std::string(kSignBoth);
  s->ThresholdStartMin = 0.0;
  s->ThresholdStartMax = 0.1;
  s->ThresholdStartSign = std::string(kSignBoth);
  s->RandomizeOrder = true;
  s->HitCriterion = 0.01;
  // Fixed seeds for the start values, so that every side starts from the same network; the
  // epochs then reseed from the clock, as the trainer's do.
  s->Random.SetSeedSource([n = std::uint64_t{12345}]() mutable { return n++; });
  InitializeWeights(*s);
  InitializeThresholds(*s);
  s->Random.SetSeedSource({});
  return s;
}

}  // namespace quorvel::bench
