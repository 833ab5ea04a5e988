// A run whose weights diverge: it ends at the first epoch whose total SSE is not a finite number,
// as a finished run ends, and says so; runs that end otherwise say why too.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/pattern_file.h"
#include "engine/start_values.h"
#include "engine/training_run.h"

namespace quorvel {
namespace {

constexpr const char* kXor = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";

// Notes the total SSE the state holds at every epoch's tick, the printouts and why the run ended.
class WatchingObserver : public TrainingObserver {
 public:
  explicit WatchingObserver(const NetworkState& state) : state_(state) {}

  int StopAtQuestion = 0;  // answers "stop" at this epoch's question (0: never)
  std::vector<double> EpochSSE;
  std::vector<Printout> Printouts;
  std::string Events;
  RunEnd Reason = RunEnd::StoppingRule;
  std::int32_t ReasonEpoch = -1;

  void RunStarted(bool, std::int32_t) override { Events += 'S'; }
  void EpochTick(std::int32_t) override { EpochSSE.push_back(state_.TotalSSE); }
  void PrintedOut(const Printout& printout) override { Printouts.push_back(printout); }
  bool StopRequested() override { return StopAtQuestion > 0 && static_cast<int>(EpochSSE.size()) == StopAtQuestion; }
  void RunEnded(const Printout&) override { Events += 'E'; }
  void RunEndedBecause(RunEnd reason, std::int32_t epochsDone) override {
    Events += 'B';
    Reason = reason;
    ReasonEpoch = epochsDone;
  }

 private:
  const NetworkState& state_;
};

// Xor set up as the setup page leaves it, with a fixed seed source.
void LoadXor(NetworkState& s, const char* networkType) {
  ASSERT_TRUE(ReadPatternText(s, kXor, "xor.net"));
  AllocateNetwork(s);
  s.NetworkType = networkType;
  s.RandomizeOrder = true;
  s.WeightStartMax = 0.1;
  s.WeightStartSign = std::string(kSignBoth);
  s.ThresholdStartSign = std::string(kSignBoth);
  s.Random.SetSeedSource([n = std::uint64_t{0}]() mutable { return ++n * 7919; });
}

TrainingEntries Entries(const char* rate, const char* print, const char* sweeps = "5000") {
  TrainingEntries e;
  e.SweepsBox = sweeps;
  e.LRateBox = rate;
  e.HiddenUnitsBox = "2";
  e.PrintSweepsBox = print;
  e.MinErrorBox = "0.01";
  return e;
}

RunEnd Train(NetworkState& s, const TrainingEntries& e, TrainingObserver& observer, bool fresh) {
  s.FreshStart = fresh;
  const ValidationResult v = ValidateTrainingSetup(s, e, NumberSeparators{});
  EXPECT_TRUE(v.Ok) << v.Message.Text;
  if (fresh) {
    InitializeWeights(s);
    InitializeThresholds(s);
  }
  return RunTraining(s, observer, v.ProgressMaximum);
}

struct DivergingCase {
  const char* Name;
  const char* PrintSweeps;
};
void PrintTo(const DivergingCase& c, std::ostream* os) { *os << c.Name; }

class DivergingRun : public ::testing::TestWithParam<DivergingCase> {};

// Value outputs with a learning rate of 10 overflow within about fifty epochs.
TEST_P(DivergingRun, EndsAtTheFirstEpochWhoseSSEIsNotANumber) {
  NetworkState s;
  LoadXor(s, "Hybrid1");
  WatchingObserver observer(s);
  const RunEnd end = Train(s, Entries("10", GetParam().PrintSweeps), observer, true);

  ASSERT_FALSE(observer.EpochSSE.empty());
  ASSERT_LT(s.EpochsDone, 5000) << "the run did not diverge, so it shows nothing";
  for (std::size_t k = 0; k + 1 < observer.EpochSSE.size(); ++k)
    ASSERT_TRUE(std::isfinite(observer.EpochSSE[k])) << "epoch " << k + 1;
  EXPECT_FALSE(std::isfinite(observer.EpochSSE.back()));
  EXPECT_EQ(static_cast<int>(observer.EpochSSE.size()), s.EpochsDone);

  EXPECT_EQ(end, RunEnd::Diverged);
  EXPECT_EQ(observer.Reason, RunEnd::Diverged);
  EXPECT_EQ(observer.ReasonEpoch, s.EpochsDone);
  EXPECT_EQ(observer.Events, "SEB");

  // As a finished run: the last epoch closes the history once, printed out or not.
  ASSERT_GE(s.SSEHistoryCount, 2);
  const SSEEntry& last = s.SSEHistory[static_cast<std::size_t>(s.SSEHistoryCount)];
  EXPECT_EQ(last.Epoch, s.EpochsDone);
  EXPECT_FALSE(std::isfinite(last.SSE));
  for (int k = 1; k < s.SSEHistoryCount; ++k) {
    EXPECT_TRUE(std::isfinite(s.SSEHistory[static_cast<std::size_t>(k)].SSE)) << "entry " << k;
    EXPECT_LT(s.SSEHistory[static_cast<std::size_t>(k)].Epoch, s.EpochsDone) << "entry " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Printouts, DivergingRun,
                         ::testing::Values(DivergingCase{"NoPrintoutBeforeTheEnd", "100"},
                                           DivergingCase{"PrintoutEveryEpoch", "1"},
                                           DivergingCase{"PrintoutEveryTenEpochs", "10"}),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(DivergedNetwork, ContinuingEndsAfterOneEpoch) {
  NetworkState s;
  LoadXor(s, "Hybrid1");
  WatchingObserver first(s);
  ASSERT_EQ(Train(s, Entries("10", "100"), first, true), RunEnd::Diverged);
  const std::int32_t divergedAt = s.EpochsDone;
  const int entries = s.SSEHistoryCount;

  WatchingObserver second(s);
  EXPECT_EQ(Train(s, Entries("10", "100"), second, false), RunEnd::Diverged);
  EXPECT_EQ(s.EpochsDone, divergedAt + 1);
  EXPECT_EQ(second.ReasonEpoch, divergedAt + 1);
  EXPECT_EQ(s.SSEHistoryCount, entries + 1);
}

TEST(RunEndReason, FinishedAndStoppedRunsSaySo) {
  NetworkState finished;
  LoadXor(finished, "IntDev");
  WatchingObserver rule(finished);
  EXPECT_EQ(Train(finished, Entries("0.5", "100", "300"), rule, true), RunEnd::StoppingRule);
  EXPECT_EQ(rule.Reason, RunEnd::StoppingRule);
  EXPECT_EQ(rule.ReasonEpoch, 300);

  NetworkState stopped;
  LoadXor(stopped, "IntDev");
  WatchingObserver asked(stopped);
  asked.StopAtQuestion = 7;
  EXPECT_EQ(Train(stopped, Entries("0.5", "100", "300"), asked, true), RunEnd::StopRequested);
  EXPECT_EQ(asked.Reason, RunEnd::StopRequested);
  EXPECT_EQ(asked.ReasonEpoch, 7);
}

}  // namespace
}  // namespace quorvel
