// Fixed seeds and repeated runs: the reseed sequence, fresh and continued starts, and batches
// of runs on several threads with their summary.

#include "engine/repeated_runs.h"
#include "engine/thread_start.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "engine/pattern_file.h"
#include "engine/start_values.h"
#include "engine/training_run.h"
#include "engine_test_support.h"

namespace quorvel {
namespace {

using testing::Snapshot;

// The first n numbers of the generator.
std::vector<float> Draw(RandomGenerator& g, int n) {
  std::vector<float> out;
  for (int i = 0; i < n; ++i) out.push_back(g.Next());
  return out;
}

TEST(FixedSeed, ReseedZeroUsesTheSeedItselfAndLaterReseedsFollowTheCount) {
  RandomGenerator plain;
  plain.Seed(12345);
  const std::vector<float> fromSeed = Draw(plain, 8);

  RandomGenerator g;
  g.SetSeedSource([] { return std::uint64_t{999}; });  // a fixed seed outranks any seed source
  g.SetFixedSeed(12345);
  EXPECT_EQ(g.FixedSeed(), std::optional<std::uint64_t>(12345));
  g.RestartSequence();
  g.Reseed();
  EXPECT_EQ(g.LastSeed(), 12345u);
  EXPECT_EQ(Draw(g, 8), fromSeed);
  EXPECT_EQ(g.ReseedCount(), 1u);

  std::vector<std::vector<float>> first;
  for (int k = 1; k <= 3; ++k) {
    g.Reseed();
    EXPECT_EQ(g.LastSeed(), RandomGenerator::DerivedSeed(12345, static_cast<std::uint64_t>(k)));
    first.push_back(Draw(g, 8));
  }
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[0], fromSeed);

  // Restarting repeats the sequence from reseed 0.
  g.RestartSequence();
  EXPECT_EQ(g.ReseedCount(), 0u);
  g.Reseed();
  EXPECT_EQ(Draw(g, 8), fromSeed);
  for (int k = 1; k <= 3; ++k) {
    g.Reseed();
    EXPECT_EQ(Draw(g, 8), first[static_cast<std::size_t>(k - 1)]);
  }

  // Back to the seed source.
  g.SetFixedSeed(std::nullopt);
  g.Reseed();
  EXPECT_EQ(g.LastSeed(), 999u);
}

TEST(FixedSeed, NeighbouringSeedsAndCountsGiveDistinctSeeds) {
  // Run S+1 must not replay run S shifted by one reseed.
  EXPECT_NE(RandomGenerator::DerivedSeed(7, 1), 8u);
  EXPECT_NE(RandomGenerator::DerivedSeed(7, 2), RandomGenerator::DerivedSeed(8, 1));
  EXPECT_NE(RandomGenerator::DerivedSeed(7, 1), RandomGenerator::DerivedSeed(7, 2));
}

// xor.net with the setup page's defaults and the given type, validated for a fresh start.
class SeededXor : public ::testing::Test {
 protected:
  void Prepare(NetworkState& s, const std::string& type, const std::string& rate, const std::string& sweeps = "1000",
               const std::string& print = "100") {
    const PatternFileResult read = ReadPatternFile(s, std::string(QUORVEL_EXAMPLES) + "/xor.net", "xor.net");
    ASSERT_TRUE(read.Ok) << read.Message;
    s.PatternFileName = "xor.net";
    AllocateNetwork(s);
    s.NetworkType = type;
    s.RandomizeOrder = true;
    s.FreezeThresholds = false;
    s.WeightStartMin = 0, s.WeightStartMax = 0.1, s.WeightStartSign = "Both";
    s.ThresholdStartMin = 0, s.ThresholdStartMax = 0, s.ThresholdStartSign = "Both";
    s.FreshStart = true;
    TrainingEntries e;
    e.SweepsBox = sweeps;
    e.LRateBox = rate;
    e.HiddenUnitsBox = "2";
    e.PrintSweepsBox = print;
    e.MinErrorBox = "0.01";
    const ValidationResult v = ValidateTrainingSetup(s, e, NumberSeparators{});
    ASSERT_TRUE(v.Ok) << v.Message.Text;
  }

  // Fresh start with a fixed seed and a run as the Start Training button makes it.
  static void FreshRun(NetworkState& s, std::uint64_t seed) {
    std::atomic<bool> cancel{false};
    TrainOneRun(s, seed, cancel);
  }
};

// Weights and thresholds only: the parts of the state a run's randomness decides.
std::string Network(const NetworkState& s) {
  std::ostringstream out;
  testing::DumpMatrix(out, "ih", s.InputHiddenWeights);
  testing::DumpMatrix(out, "ho", s.HiddenOutputWeights);
  testing::DumpMatrix(out, "io", s.InputOutputWeights);
  out.precision(17);
  for (const auto& u : s.HiddenUnits) out << u.Threshold << ' ';
  for (const auto& u : s.OutputUnits) out << u.Threshold << ' ';
  return out.str();
}

TEST_F(SeededXor, SameSeedGivesABitIdenticalRunAndAnotherSeedAnotherRun) {
  NetworkState a, b, c;
  Prepare(a, "Value", "0.01");
  Prepare(b, "Value", "0.01");
  Prepare(c, "Value", "0.01");
  FreshRun(a, 42);
  FreshRun(b, 42);
  FreshRun(c, 43);
  EXPECT_EQ(Snapshot(a), Snapshot(b));
  EXPECT_EQ(a.LastStartSeed, 42u);
  EXPECT_NE(Network(a), Network(c));

  // A second fresh start on the same state repeats the run: the sequence restarts.
  a.FreshStart = true;
  FreshRun(a, 42);
  EXPECT_EQ(Snapshot(a), Snapshot(b));
}

TEST_F(SeededXor, ContinuedTrainingContinuesTheReseedCount) {
  // 200 epochs in one run, against 100 and then 100 more with Continue Training.
  NetworkState whole, split;
  Prepare(whole, "IntDev", "0.5", "200");
  Prepare(split, "IntDev", "0.5", "100");
  whole.StopAtAllHits = split.StopAtAllHits = false;
  FreshRun(whole, 5);
  FreshRun(split, 5);
  ASSERT_EQ(split.EpochsDone, 100);
  split.FreshStart = false;
  TrainingEntries e;
  e.SweepsBox = "100", e.LRateBox = "0.5", e.PrintSweepsBox = "100", e.MinErrorBox = "0.01";
  e.StopAtAllHitsTicked = false;
  ASSERT_TRUE(ValidateTrainingSetup(split, e, NumberSeparators{}).Ok);
  std::atomic<bool> cancel{false};
  struct Quiet final : TrainingObserver {
    void RunStarted(bool, std::int32_t) override {}
    void EpochTick(std::int32_t) override {}
    void PrintedOut(const Printout&) override {}
    bool StopRequested() override { return false; }
    void RunEnded(const Printout&) override {}
  } quiet;
  RunTraining(split, quiet, 100);
  EXPECT_EQ(split.EpochsDone, 200);
  EXPECT_EQ(split.Random.ReseedCount(), 201u);  // the start values, then one per epoch
  EXPECT_EQ(Network(split), Network(whole));
}

TEST_F(SeededXor, AClockStartRecordsItsSeedAndThatSeedRepeatsItsStartValues) {
  NetworkState clock, repeat;
  Prepare(clock, "Value", "0.01");
  Prepare(repeat, "Value", "0.01");
  InitializeWeights(clock);
  InitializeThresholds(clock);
  EXPECT_EQ(clock.LastStartSeed, clock.Random.LastSeed());
  repeat.Random.SetFixedSeed(clock.LastStartSeed);
  InitializeWeights(repeat);
  InitializeThresholds(repeat);
  EXPECT_EQ(Network(repeat), Network(clock));
}

TEST_F(SeededXor, BatchResultsDoNotDependOnTheNumberOfThreads) {
  NetworkState prototype;
  Prepare(prototype, "Value", "0.01");
  const std::atomic<bool> cancel{false};
  auto batch = [&](int jobs, std::map<int, std::string>& networks) {
    std::mutex m;
    return TrainRepeatedRuns(prototype, 24, 1000, jobs, {}, cancel, [&](int run, const NetworkState& s) {
      const std::lock_guard<std::mutex> lock(m);
      networks[run] = Snapshot(s);
    });
  };
  std::map<int, std::string> one, eight;
  const auto serial = batch(1, one);
  const auto parallel = batch(8, eight);
  ASSERT_EQ(serial.size(), 24u);
  ASSERT_EQ(parallel.size(), 24u);
  ASSERT_EQ(one.size(), 24u);
  EXPECT_EQ(one, eight);
  for (std::size_t i = 0; i < serial.size(); ++i) {
    EXPECT_EQ(serial[i].Seed, 1000 + i);
    EXPECT_TRUE(serial[i].Completed);
    EXPECT_EQ(serial[i].Epochs, parallel[i].Epochs);
    EXPECT_EQ(std::memcmp(&serial[i].FinalSSE, &parallel[i].FinalSSE, sizeof(double)), 0);
  }
  // And each equals the page's fresh start with that seed.
  NetworkState single;
  Prepare(single, "Value", "0.01");
  FreshRun(single, 1007);
  EXPECT_EQ(Snapshot(single), one[7]);
  EXPECT_EQ(single.EpochsDone, serial[7].Epochs);
}

// A batch asked for on eight threads where no thread can be started trains every run on the
// calling thread, with the same results as on one thread.
TEST_F(SeededXor, ABatchWithoutThreadsToStartTrainsEveryRunOnTheCaller) {
  NetworkState prototype;
  Prepare(prototype, "Value", "0.01");
  const std::atomic<bool> cancel{false};
  const auto serial = TrainRepeatedRuns(prototype, 24, 1000, 1, {}, cancel);
  SetThreadStartsFail(true);
  std::vector<RepeatedRunOutcome> starved;
  EXPECT_NO_THROW(starved = TrainRepeatedRuns(prototype, 24, 1000, 8, {}, cancel));
  SetThreadStartsFail(false);
  ASSERT_EQ(starved.size(), serial.size());
  for (std::size_t i = 0; i < serial.size(); ++i) {
    EXPECT_TRUE(starved[i].Completed) << i;
    EXPECT_EQ(starved[i].Epochs, serial[i].Epochs) << i;
    EXPECT_EQ(std::memcmp(&starved[i].FinalSSE, &serial[i].FinalSSE, sizeof(double)), 0) << i;
  }
}

// The default thread count follows the processors this process may use, not all the machine has.
TEST(ProcessorCount, FollowsTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int count = ProcessorCount();
  sched_setaffinity(0, sizeof saved, &saved);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ProcessorCount(), CPU_COUNT(&saved));
}

// Progress counts come one per finished run and in increasing order, however the threads finish
// (a bar fed from them must end at the number of runs, never go back).
TEST_F(SeededXor, ProgressCountsEveryFinishedRunInIncreasingOrder) {
  NetworkState prototype;
  Prepare(prototype, "IntDev", "0.5", "2");  // very short runs, so the threads finish close together
  std::atomic<bool> none{false};
  std::mutex mutex;
  std::vector<int> counts;
  TrainRepeatedRuns(prototype, 400, 1, 8, [&](int finished) {
    const std::lock_guard<std::mutex> lock(mutex);
    counts.push_back(finished);
  }, none);
  std::vector<int> expected(400);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(counts, expected);
}

TEST_F(SeededXor, CancellingKeepsTheFinishedRunsInSeedOrderAndLeavesTheRestOut) {
  NetworkState prototype;
  Prepare(prototype, "IntDev", "0.5", "300");
  std::atomic<bool> none{false};
  const auto reference = TrainRepeatedRuns(prototype, 16, 1, 1, {}, none);

  std::atomic<bool> cancel{false};
  const auto outcomes = TrainRepeatedRuns(prototype, 16, 1, 2, [&](int finished) {
    if (finished >= 3) cancel = true;
  }, cancel);
  ASSERT_EQ(outcomes.size(), 16u);
  int completed = 0;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    EXPECT_EQ(outcomes[i].Seed, 1 + i);
    if (!outcomes[i].Completed) continue;
    ++completed;
    EXPECT_EQ(outcomes[i].Epochs, reference[i].Epochs);
    EXPECT_EQ(outcomes[i].FinalSSE, reference[i].FinalSSE);
  }
  EXPECT_GE(completed, 3);
  EXPECT_LE(completed, 4);  // the other thread's run in progress may end on the epoch it was cancelled
  EXPECT_EQ(SummarizeRuns(outcomes).Completed, completed);
}

TEST_F(SeededXor, ARunThatWouldNeverEndStopsWhenCancelled) {
  NetworkState prototype;
  Prepare(prototype, "IntDev", "0.5");
  prototype.StopAtMaxEpochs = false;  // all hits alone, with a criterion no output can meet
  prototype.HitCriterion = 0;
  std::atomic<bool> cancel{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel = true;
  });
  const auto outcomes = TrainRepeatedRuns(prototype, 4, 9, 2, {}, cancel);
  stopper.join();
  const RepeatedRunsSummary summary = SummarizeRuns(outcomes);
  EXPECT_EQ(summary.Runs, 4);
  EXPECT_EQ(summary.Completed, 0);
  EXPECT_TRUE(summary.StuckSeeds.empty());  // unfinished runs are not counted as stuck
}

TEST(SummarizeRuns, QuartilesOfTheSuccessfulRunsAndSSEOfTheCompletedOnes) {
  // Successful runs need 100, 200, 300, 400 and 1000 epochs; seeds 3 and 6 stuck; seed 8 cancelled.
  std::vector<RepeatedRunOutcome> outcomes = {
      {1, true, true, 300, 0.02}, {2, true, true, 100, 0.01}, {3, true, false, 1000, 1.5},
      {4, true, true, 1000, 0.03}, {5, true, true, 200, 0.04}, {6, true, false, 1000, 0.9},
      {7, true, true, 400, 0.05}, {8, false, false, 17, 0.7}};
  const RepeatedRunsSummary s = SummarizeRuns(outcomes);
  EXPECT_EQ(s.Runs, 8);
  EXPECT_EQ(s.Completed, 7);
  EXPECT_EQ(s.ReachedAllHits, 5);
  EXPECT_DOUBLE_EQ(s.EpochsMedian, 300);
  EXPECT_DOUBLE_EQ(s.EpochsLowerQuartile, 200);
  EXPECT_DOUBLE_EQ(s.EpochsUpperQuartile, 400);
  EXPECT_EQ(s.EpochsLargest, 1000);
  EXPECT_DOUBLE_EQ(s.SSEMedian, 0.04);
  EXPECT_DOUBLE_EQ(s.SSESmallest, 0.01);
  EXPECT_DOUBLE_EQ(s.SSELargest, 1.5);
  EXPECT_EQ(s.StuckSeeds, (std::vector<std::uint64_t>{3, 6}));

  // Between order statistics the quartiles interpolate: 10, 20, 30, 40 gives 17.5, 25, 32.5.
  const RepeatedRunsSummary even = SummarizeRuns(
      {{1, true, true, 10, 1}, {2, true, true, 40, 1}, {3, true, true, 20, 1}, {4, true, true, 30, 1}});
  EXPECT_DOUBLE_EQ(even.EpochsLowerQuartile, 17.5);
  EXPECT_DOUBLE_EQ(even.EpochsMedian, 25);
  EXPECT_DOUBLE_EQ(even.EpochsUpperQuartile, 32.5);

  // A diverged run (SSE no number) is stuck and left out of the SSE figures, which stay defined.
  const RepeatedRunsSummary diverged = SummarizeRuns(
      {{1, true, false, 3, std::numeric_limits<double>::quiet_NaN()}, {2, true, true, 50, 0.2},
       {3, true, false, 9, std::numeric_limits<double>::infinity()}, {4, true, false, 1000, 0.5}});
  EXPECT_EQ(diverged.Diverged, 2);
  EXPECT_EQ(diverged.StuckSeeds, (std::vector<std::uint64_t>{1, 3, 4}));
  EXPECT_DOUBLE_EQ(diverged.SSEMedian, 0.35);
  EXPECT_DOUBLE_EQ(diverged.SSESmallest, 0.2);
  EXPECT_DOUBLE_EQ(diverged.SSELargest, 0.5);

  const RepeatedRunsSummary empty = SummarizeRuns({});
  EXPECT_EQ(empty.Runs, 0);
  EXPECT_EQ(empty.EpochsMedian, 0);
}

}  // namespace
}  // namespace quorvel
