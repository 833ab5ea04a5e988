#include "engine/repeated_runs.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "engine/start_values.h"
#include "engine/training_run.h"
#include "engine/worker_pool.h"

namespace quorvel {
namespace {

// A run nobody watches: it only asks whether the batch was cancelled.
class CancelObserver final : public TrainingObserver {
 public:
  explicit CancelObserver(const std::atomic<bool>& cancel) : cancel_(cancel) {}
  void RunStarted(bool, std::int32_t) override {}
  void EpochTick(std::int32_t) override {}
  void PrintedOut(const Printout&) override {}
  bool StopRequested() override { return cancel_.load(std::memory_order_relaxed); }
  void RunEnded(const Printout&) override {}

 private:
  const std::atomic<bool>& cancel_;
};

// Value at fraction q (0..1) of the sorted values, interpolated between neighbours.
double Quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0.0;
  const double position = q * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(position);
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  const double fraction = position - static_cast<double>(below);
  return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

}  // namespace

int ProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

RepeatedRunOutcome TrainOneRun(NetworkState& state, std::uint64_t seed, const std::atomic<bool>& cancel) {
  RepeatedRunOutcome outcome;
  outcome.Seed = seed;
  state.FreshStart = true;
  state.Random.SetFixedSeed(seed);
  InitializeWeights(state);
  InitializeThresholds(state);
  CancelObserver observer(cancel);
  // A diverged run is finished too: it ends as the page ends it, with misses.
  outcome.Completed = RunTraining(state, observer, state.MaxEpochs) != RunEnd::StopRequested;
  outcome.ReachedAllHits = state.Hits == state.NumTargetValues;
  outcome.Epochs = state.EpochsDone;
  outcome.FinalSSE = state.TotalSSE;
  return outcome;
}

std::vector<RepeatedRunOutcome> TrainRepeatedRuns(const NetworkState& prototype, int runs, std::uint64_t firstSeed,
                                                  int jobs, const std::function<void(int)>& progress,
                                                  const std::atomic<bool>& cancel) {
  return TrainRepeatedRuns(prototype, runs, firstSeed, jobs, progress, cancel, FinishedRunHandler{});
}

std::vector<RepeatedRunOutcome> TrainRepeatedRuns(const NetworkState& prototype, int runs, std::uint64_t firstSeed,
                                                  int jobs, const std::function<void(int)>& progress,
                                                  const std::atomic<bool>& cancel,
                                                  const FinishedRunHandler& finished) {
  std::vector<RepeatedRunOutcome> outcomes(static_cast<std::size_t>(std::max(runs, 0)));
  for (std::size_t i = 0; i < outcomes.size(); ++i) outcomes[i].Seed = firstSeed + i;
  if (outcomes.empty()) return outcomes;

  if (jobs <= 0) jobs = ProcessorCount();
  jobs = std::min(jobs, runs);

  // Workers take the next run number from a shared counter, so a slow run never holds up the
  // others; each writes only its own outcome slot, which keeps the results in seed order.
  std::atomic<int> next{0};
  std::mutex progressMutex;  // so the counts reach `progress` in increasing order
  int finishedRuns = 0;
  std::atomic<bool> failed{false};  // a run threw: the others take no new run
  auto work = [&] {
    try {
      NetworkState state;  // reused, so each run's copy keeps the tables' storage
      for (;;) {
        if (cancel.load(std::memory_order_relaxed) || failed.load(std::memory_order_relaxed)) return;
        const int run = next.fetch_add(1);
        if (run >= runs) return;
        state = prototype;
        RepeatedRunOutcome outcome = TrainOneRun(state, firstSeed + static_cast<std::uint64_t>(run), cancel);
        if (!outcome.Completed) return;  // cancelled: the unfinished run is left out
        outcomes[static_cast<std::size_t>(run)] = outcome;
        if (finished) finished(run, state);
        if (progress) {
          const std::lock_guard<std::mutex> lock(progressMutex);
          progress(++finishedRuns);
        }
      }
    } catch (...) {
      failed = true;
      throw;  // the pool hands the first failure to the caller once every worker has returned
    }
  };

  // The pool's threads are started once per program, so a batch of short runs does not pay for
  // starting and joining threads; this thread takes part.
  WorkerPool::Shared().RunOnThreads(jobs, work);
  return outcomes;
}

RepeatedRunsSummary SummarizeRuns(const std::vector<RepeatedRunOutcome>& outcomes) {
  RepeatedRunsSummary summary;
  summary.Runs = static_cast<int>(outcomes.size());
  std::vector<double> epochs, sse;
  for (const RepeatedRunOutcome& o : outcomes) {
    if (!o.Completed) continue;
    ++summary.Completed;
    if (std::isfinite(o.FinalSSE)) sse.push_back(o.FinalSSE);
    else ++summary.Diverged;
    if (o.ReachedAllHits) {
      ++summary.ReachedAllHits;
      epochs.push_back(static_cast<double>(o.Epochs));
      summary.EpochsLargest = std::max(summary.EpochsLargest, o.Epochs);
    } else {
      summary.StuckSeeds.push_back(o.Seed);
    }
  }
  std::sort(epochs.begin(), epochs.end());
  std::sort(sse.begin(), sse.end());
  summary.EpochsMedian = Quantile(epochs, 0.5);
  summary.EpochsLowerQuartile = Quantile(epochs, 0.25);
  summary.EpochsUpperQuartile = Quantile(epochs, 0.75);
  if (!sse.empty()) {
    summary.SSEMedian = Quantile(sse, 0.5);
    summary.SSESmallest = sse.front();
    summary.SSELargest = sse.back();
  }
  return summary;
}

}  // namespace quorvel
