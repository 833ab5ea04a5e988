#pragma once
// The Explore page's repeated-runs view: many networks trained from new random starts with the
// setup page's settings on every core, and what came of them: how many reached all hits, a
// histogram of the epochs they needed, and the seeds of those that got stuck.

#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "engine/repeated_runs.h"
#include "explore/explore_views.h"

namespace quorvel {

// The histogram and the summary of a finished batch.
class RepeatedRunsView : public ExploreView {
  Q_OBJECT
 public:
  // Bars of the histogram.
  static constexpr int kBins = 12;

  explicit RepeatedRunsView(QWidget* parent = nullptr);
  void SetOutcomes(std::vector<RepeatedRunOutcome> outcomes);
  // The epoch limit of the runs (0: none): the histogram's epoch axis runs from 0 to it, so the
  // pictures of two batches with one limit compare side by side.
  void SetEpochLimit(std::int32_t limit) { limit_ = limit; }
  const std::vector<RepeatedRunOutcome>& Outcomes() const { return outcomes_; }
  const RepeatedRunsSummary& Summary() const { return summary_; }
  // Runs that reached all hits in each bar, and the largest epoch count each bar holds.
  std::vector<int> Histogram(std::vector<double>* upperEdges = nullptr) const;
  // The summary as text lines, as the view prints them.
  QStringList SummaryLines() const;
  void Render(QPainter& painter, const QSize& size) const override;

 private:
  std::vector<RepeatedRunOutcome> outcomes_;
  RepeatedRunsSummary summary_;
  std::int32_t limit_ = 0;
};

// A batch of runs on a worker thread, polled from the user-interface thread.
class RepeatedRunsBatch : public QObject {
  Q_OBJECT
 public:
  explicit RepeatedRunsBatch(QObject* parent = nullptr);
  // Cancels a batch still running and waits for its threads.
  ~RepeatedRunsBatch() override;
  // Starts `runs` runs of `prototype` (taken over) from seeds firstSeed, firstSeed + 1, ...
  void Start(std::unique_ptr<NetworkState> prototype, int runs, std::uint64_t firstSeed);
  void Cancel() { cancel_ = true; }
  bool Running() const { return running_; }
  int Finished() const { return finished_.load(); }
  int Runs() const { return runs_; }
  // Waits for the batch to end (for tests; the page polls instead).
  void Wait();
  // Why the last batch failed ("memory": no memory for its copies; "threads": no thread could be
  // started for it), or empty; read it on Done.
  const std::string& Failure() const { return failure_; }

 signals:
  void Progress(int finished, int runs);
  // The batch ended (completed or cancelled), with every run's outcome in seed order.
  void Done(const std::vector<RepeatedRunOutcome>& outcomes);

 private:
  void Poll();
  std::unique_ptr<NetworkState> prototype_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> workerDone_{false};
  std::atomic<int> finished_{0};
  std::vector<RepeatedRunOutcome> outcomes_;
  std::string failure_;  // written by the batch's thread before workerDone_
  int runs_ = 0;
  bool running_ = false;
  QTimer poll_;
};

}  // namespace quorvel
