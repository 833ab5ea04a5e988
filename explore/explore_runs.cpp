#include "explore/explore_runs.h"

#include <exception>
#include <new>

#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

#include "engine/thread_start.h"

namespace quorvel {

RepeatedRunsView::RepeatedRunsView(QWidget* parent) : ExploreView(parent) {}

void RepeatedRunsView::SetOutcomes(std::vector<RepeatedRunOutcome> outcomes) {
  outcomes_ = std::move(outcomes);
  summary_ = SummarizeRuns(outcomes_);
  update();
}

std::vector<int> RepeatedRunsView::Histogram(std::vector<double>* upperEdges) const {
  std::vector<int> bins(kBins, 0);
  // Bins of whole epochs up to the largest run, or exact shares of the epoch limit.
  const double width = limit_ > 0 ? static_cast<double>(limit_) / kBins
                                  : std::ceil(std::max<double>(summary_.EpochsLargest, 1.0) / kBins);
  for (const RepeatedRunOutcome& o : outcomes_) {
    if (!o.Completed || !o.ReachedAllHits) continue;
    const int bin = std::clamp(static_cast<int>(std::ceil(o.Epochs / width)) - 1, 0, kBins - 1);
    ++bins[static_cast<std::size_t>(bin)];
  }
  if (upperEdges) {
    upperEdges->clear();
    for (int b = 1; b <= kBins; ++b) upperEdges->push_back(width * b);
  }
  return bins;
}

QStringList RepeatedRunsView::SummaryLines() const {
  const RepeatedRunsSummary& s = summary_;
  const QLocale locale;
  QStringList lines;
  if (s.Runs == 0) return lines;
  lines << QStringLiteral("%1 of %2 runs reached all hits (%3 completed).")
               .arg(s.ReachedAllHits)
               .arg(s.Runs)
               .arg(s.Completed);
  // Epochs in fixed notation however many (quartiles may fall between two runs: 373.25).
  const auto epochs = [&](double v) { return locale.toString(v, 'f', QLocale::FloatingPointShortest); };
  if (s.ReachedAllHits > 0)
    lines << QStringLiteral("Epochs needed: median %1, quartiles %2 and %3, largest %4.")
                 .arg(epochs(s.EpochsMedian), epochs(s.EpochsLowerQuartile), epochs(s.EpochsUpperQuartile),
                      locale.toString(s.EpochsLargest));
  if (s.Diverged > 0) lines << QStringLiteral("%1 runs diverged (their SSE is no number).").arg(s.Diverged);
  // The SSE figures are those of the runs whose SSE is a number.
  if (s.Completed > s.Diverged)
    lines << QStringLiteral("Final total SSE: median %1, from %2 to %3.")
                 .arg(locale.toString(s.SSEMedian, 'g', 4), locale.toString(s.SSESmallest, 'g', 4),
                      locale.toString(s.SSELargest, 'g', 4));
  // A run that ends at the epoch limit without all hits may still have been learning: it did not
  // reach them in time, which is not the same as stuck.
  const QString within = limit_ > 0 ? QStringLiteral(" within %1 epochs").arg(locale.toString(limit_)) : QString();
  lines << (s.StuckSeeds.empty() ? QStringLiteral("Every completed run reached all hits.")
                                 : QStringLiteral("%1 runs did not reach all hits%2; their seeds are listed beside.")
                                       .arg(s.StuckSeeds.size())
                                       .arg(within));
  return lines;
}

void RepeatedRunsView::Render(QPainter& painter, const QSize& size) const {
  painter.setPen(Qt::black);
  if (outcomes_.empty()) {
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("Train N networks from new random starts with these settings: the histogram of "
                                    "the epochs they needed appears here."));
    return;
  }
  const QStringList lines = SummaryLines();
  // Each line wraps where the view is narrower than it; the picture below starts after them.
  double y = 6;
  for (const QString& line : lines) {
    QRectF drawn;
    painter.drawText(QRectF(10, y, size.width() - 20, 1000), Qt::AlignLeft | Qt::TextWordWrap, line, &drawn);
    y += std::max(20.0, drawn.height() + 4);
  }
  const int textHeight = static_cast<int>(y) + 8;
  if (summary_.ReachedAllHits == 0) {
    painter.drawText(QRectF(0, textHeight, size.width(), size.height() - textHeight), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("No run reached all hits: try more epochs, another learning rate or other unit types."));
    return;
  }
  std::vector<double> edges;
  const std::vector<int> bins = Histogram(&edges);
  const int tallest = std::max(1, *std::max_element(bins.begin(), bins.end()));
  const QRectF area(60, textHeight + 20, std::max(size.width() - 80.0, 10.0), std::max(size.height() - textHeight - 70.0, 10.0));
  painter.drawRect(area);
  const double barWidth = area.width() / kBins;
  for (int b = 0; b < kBins; ++b) {
    const double h = area.height() * bins[static_cast<std::size_t>(b)] / tallest;
    const QRectF bar(area.left() + b * barWidth + 2, area.bottom() - h, barWidth - 4, h);
    painter.fillRect(bar, QColor(33, 102, 172));
    if (bins[static_cast<std::size_t>(b)] > 0)
      painter.drawText(QRectF(bar.left(), bar.top() - 18, bar.width(), 16), Qt::AlignCenter,
                       QString::number(bins[static_cast<std::size_t>(b)]));
  }
  const QLocale locale;
  for (int b = 0; b <= kBins; b += 3) {
    const double x = area.left() + b * barWidth;
    painter.drawText(QRectF(x - 40, area.bottom() + 2, 80, 18), Qt::AlignCenter,
                     locale.toString(b == 0 ? 0.0 : edges[static_cast<std::size_t>(b - 1)], 'f', QLocale::FloatingPointShortest));
  }
  painter.drawText(QRectF(area.left(), area.bottom() + 22, area.width(), 20), Qt::AlignCenter,
                   QStringLiteral("Epochs needed to reach all hits"));
  painter.save();
  painter.translate(16, area.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-area.height() / 2, -10, area.height(), 20), Qt::AlignCenter, QStringLiteral("Runs"));
  painter.restore();
}

RepeatedRunsBatch::RepeatedRunsBatch(QObject* parent) : QObject(parent) {
  poll_.setInterval(100);
  connect(&poll_, &QTimer::timeout, this, &RepeatedRunsBatch::Poll);
}

RepeatedRunsBatch::~RepeatedRunsBatch() {
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
}

void RepeatedRunsBatch::Start(std::unique_ptr<NetworkState> prototype, int runs, std::uint64_t firstSeed) {
  if (running_) return;
  prototype_ = std::move(prototype);
  runs_ = runs;
  cancel_ = false;
  workerDone_ = false;
  finished_ = 0;
  running_ = true;
  outcomes_.clear();
  failure_.clear();
  std::optional<std::thread> worker = TryStartThread([this, runs, firstSeed] {
    // A failure (no memory for a copy of the network on every thread) ends the batch with no
    // outcomes and its reason, which the page shows; it must not end the program.
    try {
      outcomes_ = TrainRepeatedRuns(*prototype_, runs, firstSeed, 0, [this](int done) { finished_ = done; }, cancel_);
    } catch (const std::bad_alloc&) {
      outcomes_.clear();
      failure_ = "memory";
    } catch (const std::exception& e) {
      outcomes_.clear();
      failure_ = e.what();
    }
    workerDone_ = true;
  });
  if (worker) {
    worker_ = std::move(*worker);
  } else {
    // The system gives no thread (a limit on threads, or no room for a stack): the batch ends at
    // the first poll with its reason, and the page says why.
    failure_ = "threads";
    workerDone_ = true;
  }
  poll_.start();
}

void RepeatedRunsBatch::Poll() {
  emit Progress(finished_.load(), runs_);
  if (!workerDone_.load()) return;
  if (worker_.joinable()) worker_.join();
  poll_.stop();
  running_ = false;
  prototype_.reset();
  emit Done(outcomes_);
}

void RepeatedRunsBatch::Wait() {
  while (running_) {
    if (worker_.joinable()) worker_.join();
    Poll();
  }
}

}  // namespace quorvel
