#pragma once
// Many independent training runs of one setting, each from its own fixed seed, on several
// threads, and the summary of their outcomes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/network_state.h"

namespace quorvel {

// One finished (or cancelled) run of a repeated-runs batch.
struct RepeatedRunOutcome {
  std::uint64_t Seed = 0;
  bool Completed = false;        // false when cancelled before it ended
  bool ReachedAllHits = false;
  std::int32_t Epochs = 0;       // EpochsDone at the end
  double FinalSSE = 0.0;         // TotalSSE at the end
};

struct RepeatedRunsSummary {
  int Runs = 0, Completed = 0, ReachedAllHits = 0;
  // Epochs needed by the runs that reached all hits: median, lower and upper quartile, largest.
  double EpochsMedian = 0, EpochsLowerQuartile = 0, EpochsUpperQuartile = 0;
  std::int32_t EpochsLargest = 0;
  double SSEMedian = 0, SSESmallest = 0, SSELargest = 0;  // final total SSE of the completed runs
  std::vector<std::uint64_t> StuckSeeds;                  // completed runs that did not reach all hits
  int Diverged = 0;  // completed runs whose SSE is no number (stuck, and left out of the SSE figures)
};

// Trains `runs` independent networks from seeds firstSeed, firstSeed+1, ... on `jobs` threads
// (0: ProcessorCount()). Each run is a fresh start on a copy of `prototype` (pattern set
// loaded, network built, settings taken by ValidateTrainingSetup with FreshStart set), exactly as
// the setup page's Start Training with that fixed seed would run it. Results are in seed order
// and do not depend on `jobs`. `progress(finishedRuns)` is called from worker threads once per finished
// run, one call at a time, with the counts in increasing order; `cancel`
// is polled once per epoch.
std::vector<RepeatedRunOutcome> TrainRepeatedRuns(const NetworkState& prototype, int runs, std::uint64_t firstSeed,
                                                  int jobs, const std::function<void(int)>& progress,
                                                  const std::atomic<bool>& cancel);

// Called from a worker thread with a run's number (0 for firstSeed) and its state as the run
// left it, before the state is reused; calls may come at the same time from several threads.
using FinishedRunHandler = std::function<void(int run, const NetworkState& trained)>;

// The same, handing every completed run's trained network to `finished`.
std::vector<RepeatedRunOutcome> TrainRepeatedRuns(const NetworkState& prototype, int runs, std::uint64_t firstSeed,
                                                  int jobs, const std::function<void(int)>& progress,
                                                  const std::atomic<bool>& cancel,
                                                  const FinishedRunHandler& finished);

// Processors this process may run on (as nproc counts them: the affinity mask, so `taskset` and
// a container's CPU set are heeded); the thread count a batch takes by default.
int ProcessorCount();

// One run of a batch: a fresh start of `state` with fixed seed `seed`, trained until a stopping
// rule holds, the weights diverge or `cancel` is set. The state is left as the run left it.
RepeatedRunOutcome TrainOneRun(NetworkState& state, std::uint64_t seed, const std::atomic<bool>& cancel);

// Counts, quartiles (linear interpolation between order statistics) and stuck seeds.
RepeatedRunsSummary SummarizeRuns(const std::vector<RepeatedRunOutcome>& outcomes);

}  // namespace quorvel
