// Side-by-side training speed: this engine, the same rule as plain loops, and FANN's incremental
// (pattern-by-pattern) back-propagation in double precision, on the same generated data.
//
// What each side computes per pattern (sigmoid units everywhere, learning rate 0.5):
//  - engine and plain loops: one forward pass, the learning step (output weight and threshold
//    changes, hidden errors from the changed output weights, hidden weight and threshold changes),
//    and, in the measuring pass that follows every epoch, one more forward pass with the pattern's
//    SSE and hits. Patterns are presented in a new shuffled order every epoch.
//  - FANN: fann_train (forward pass, output and hidden error terms, weight changes of every
//    connection including the bias neurons', momentum 0, linear error function) per pattern in
//    file order via fann_train_epoch, and then fann_test_data (one more forward pass and the MSE).
// Both sides thus do two forward passes and one weight update per pattern and epoch; the rate
// shown is patterns per second of that whole epoch.
//
// Usage: fann_compare [seconds per measurement, default 0.3] [loops: avx512f, avx2 or default;
// the widest this processor has unless given] [rounds, default 5]
// The rates are the best of the rounds; the ratios are the medians of each round's ratio.

#include <doublefann.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/bench_networks.h"
#include "engine/activation.h"
#include "engine/kernels.h"
#include "engine/training_epoch.h"
#include "tests/engine/reference_loops.h"

namespace quorvel::bench {
namespace {

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Rates in patterns per second of several sides, measured in `runs` rounds of about `budget`
// seconds per side; the sides take turns within each round, so a slow spell of the machine falls
// on all of them alike. Per side: the best rate, and each round's rate.
struct Rates {
  std::vector<double> best;
  std::vector<std::vector<double>> byRound;  // [side][round]
};

Rates PatternsPerSecond(int patterns, double budget, int runs, const std::vector<std::function<void()>>& epochs) {
  std::vector<int> counts;
  for (const auto& epoch : epochs) {
    const double one = Seconds(epoch);
    counts.push_back(std::max(1, static_cast<int>(budget / std::max(one, 1e-9))));
  }
  Rates rates{std::vector<double>(epochs.size(), 0.0), std::vector<std::vector<double>>(epochs.size())};
  for (int run = 0; run < runs; ++run) {
    for (std::size_t side = 0; side < epochs.size(); ++side) {
      const double t = Seconds([&] {
        for (int e = 0; e < counts[side]; ++e) epochs[side]();
      });
      const double rate = static_cast<double>(counts[side]) * patterns / t;
      rates.best[side] = std::max(rates.best[side], rate);
      rates.byRound[side].push_back(rate);
    }
  }
  return rates;
}

// Median over the rounds of side a's rate over side b's in the same round: on a busy machine
// steadier than the ratio of the best rates.
double MedianRatio(const Rates& rates, std::size_t a, std::size_t b) {
  std::vector<double> ratios;
  for (std::size_t k = 0; k < rates.byRound[a].size(); ++k) ratios.push_back(rates.byRound[a][k] / rates.byRound[b][k]);
  std::sort(ratios.begin(), ratios.end());
  const std::size_t n = ratios.size();
  return n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2.0;
}

struct fann_train_data* MakeFannData(const NetworkState& s) {
  struct fann_train_data* data = fann_create_train(
      static_cast<unsigned>(s.NumPatterns), static_cast<unsigned>(s.NumInputs), static_cast<unsigned>(s.NumOutputs));
  for (int p = 1; p <= s.NumPatterns; ++p) {
    for (int i = 1; i <= s.NumInputs; ++i) data->input[p - 1][i - 1] = s.InputPatterns(p, i);
    for (int o = 1; o <= s.NumOutputs; ++o) data->output[p - 1][o - 1] = s.TargetPatterns(p, o);
  }
  return data;
}

struct fann* MakeFannNetwork(const BenchSize& size) {
  struct fann* ann = fann_create_standard(3, static_cast<unsigned>(size.inputs), static_cast<unsigned>(size.hidden),
                                          static_cast<unsigned>(size.outputs));
  fann_set_activation_function_hidden(ann, FANN_SIGMOID);
  fann_set_activation_function_output(ann, FANN_SIGMOID);
  // FANN's sigmoid is 1 / (1 + exp(-2 s x)); s = 0.5 makes it the plain logistic.
  fann_set_activation_steepness_hidden(ann, 0.5);
  fann_set_activation_steepness_output(ann, 0.5);
  fann_set_training_algorithm(ann, FANN_TRAIN_INCREMENTAL);
  fann_set_train_error_function(ann, FANN_ERRORFUNC_LINEAR);
  fann_set_learning_rate(ann, 0.5f);
  fann_set_learning_momentum(ann, 0.0f);
  fann_randomize_weights(ann, -0.1, 0.1);
  return ann;
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) {
  using namespace quorvel;
  using namespace quorvel::bench;
  const double budget = argc > 1 ? std::atof(argv[1]) : 0.3;
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  if (argc > 2 && !kernels::UseLoops(argv[2])) {
    std::fprintf(stderr, "fann_compare: no loops \"%s\" on this processor (avx512f, avx2, default)\n", argv[2]);
    return 2;
  }
  std::printf("Vector loops: %s\n", kernels::LoopsName());
  std::printf(
      "Training speed, patterns per second (one training step plus its share of the measuring pass),\n"
      "sigmoid units, best of %d rounds of about %.2f s per side; ratios: median of the rounds' ratios.\n\n",
      runs, budget);
  std::printf("%-20s %14s %14s %14s %12s %12s\n", "network", "plain loops", "engine", "FANN", "engine/FANN",
              "plain/FANN");
  for (const BenchSize* size : {&kXor, &kDigits, &kImages}) {
    auto engine = MakeBenchNetwork(*size, kIntDev);
    auto plain = MakeBenchNetwork(*size, kIntDev);
    struct fann* ann = MakeFannNetwork(*size);
    struct fann_train_data* data = MakeFannData(*engine);
    double fannMse = 0.0;
    const Rates rates = PatternsPerSecond(size->patterns, budget, runs,
                                                        {[&] {
                                                           reference::TrainEpoch(*plain);
                                                           plain->TotalSSE = reference::MeasureNetwork(*plain).TotalSSE;
                                                         },
                                                         [&] {
                                                           engine->TotalSSE = TrainEpochAndMeasure(*engine).TotalSSE;
                                                         },
                                                         [&] {
                                                           fann_train_epoch(ann, data);
                                                           fannMse = fann_test_data(ann, data);
                                                         }});
    const double plainRate = rates.best[0], engineRate = rates.best[1], fannRate = rates.best[2];
    fann_destroy_train(data);
    fann_destroy(ann);
    std::printf("%-20s %14.0f %14.0f %14.0f %11.2fx %11.2fx\n", size->name, plainRate, engineRate, fannRate,
                MedianRatio(rates, 1, 2), MedianRatio(rates, 0, 2));
  }
  return 0;
}
