#include "explore/error_curve.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace quorvel {

ErrorCurve::ErrorCurve(QWidget* parent) : ExploreView(parent) {}

void ErrorCurve::Refresh(const NetworkState& state) {
  const int count = std::clamp<int>(state.SSEHistoryCount, 0, kMaxHistory);
  history_.assign(state.SSEHistory.begin() + 1, state.SSEHistory.begin() + 1 + count);
  last_.reset();
  if (count > 0 && state.EpochsDone > history_.back().Epoch)
    last_ = SSEEntry{static_cast<double>(state.EpochsDone), state.TotalSSE};
  if (!running_) {
    stopNote_.clear();
    stopEpoch_.reset();
    if (count > 0 && state.EpochsDone > 0) {
      const QString epochs = QLocale().toString(state.EpochsDone);
      stopEpoch_ = state.EpochsDone;
      if (!std::isfinite(state.TotalSSE))
        stopNote_ = QStringLiteral("Stopped at epoch %1: the weights diverged (the errors are no numbers)").arg(epochs);
      else if (state.StopAtAllHits && state.Hits == state.NumTargetValues)
        stopNote_ = QStringLiteral("Stopped at epoch %1: all hits and no misses").arg(epochs);
      else if (state.StopAtMaxEpochs && state.EpochsDone == state.MaxEpochs)
        stopNote_ = QStringLiteral("Stopped at epoch %1: the maximum number of epochs was reached").arg(epochs);
      else if (stoppedByUser_)
        stopNote_ = QStringLiteral("Stopped at epoch %1 by the user").arg(epochs);
      else
        stopNote_ = QStringLiteral("Epoch %1").arg(epochs);
    }
  }
  update();
}

void ErrorCurve::RunStarted() {
  live_.clear();
  live_.reserve(kMostLivePoints);
  liveStride_ = 1;
  liveSkipped_ = 0;
  running_ = true;
  stoppedByUser_ = false;
  stopNote_ = QStringLiteral("Training...");
  stopEpoch_.reset();
}

void ErrorCurve::AddPrintout(std::int32_t epoch, double totalSSE) {
  if (++liveSkipped_ < liveStride_) return;
  liveSkipped_ = 0;
  if (static_cast<int>(live_.size()) >= kMostLivePoints) {
    // Keep every other point and take only every other printout from now on.
    std::size_t kept = 0;
    for (std::size_t k = 1; k < live_.size(); k += 2) live_[kept++] = live_[k];
    live_.resize(kept);
    liveStride_ *= 2;
  }
  live_.push_back({static_cast<double>(epoch), totalSSE});
}

void ErrorCurve::RunEnded(bool stoppedByUser) {
  running_ = false;
  stoppedByUser_ = stoppedByUser;
}

void ErrorCurve::SetLogarithmic(bool logarithmic) {
  logarithmic_ = logarithmic;
  update();
}

std::vector<SSEEntry> ErrorCurve::Points() const {
  std::vector<SSEEntry> points = history_;
  const double last = points.empty() ? -1.0 : points.back().Epoch;
  for (const SSEEntry& e : live_)
    if (e.Epoch > last) points.push_back(e);
  if (last_ && (points.empty() || last_->Epoch > points.back().Epoch)) points.push_back(*last_);
  return points;
}

void ErrorCurve::Render(QPainter& painter, const QSize& size) const {
  // A diverged run's errors are no numbers from some epoch on: the curve ends where they begin.
  std::vector<SSEEntry> points = Points();
  std::erase_if(points, [](const SSEEntry& e) { return !std::isfinite(e.SSE); });
  if (points.empty()) {
    DrawViewMessage(painter, size, QStringLiteral("No training yet: the curve appears with the first run."));
    return;
  }
  const QRectF area(78, 30, std::max(size.width() - 100.0, 10.0), std::max(size.height() - 76.0, 10.0));
  double maxEpoch = 1.0, maxSSE = 0.0, minPositive = 0.0;
  for (const SSEEntry& e : points) {
    maxEpoch = std::max(maxEpoch, e.Epoch);
    maxSSE = std::max(maxSSE, e.SSE);
    if (e.SSE > 0 && (minPositive == 0.0 || e.SSE < minPositive)) minPositive = e.SSE;
  }
  if (stopEpoch_) maxEpoch = std::max(maxEpoch, *stopEpoch_);
  const bool logScale = logarithmic_ && minPositive > 0;
  // A linear scale ends at a round number: 1, 2 or 5 times a power of ten per tick.
  double low = 0.0, high = 1.0, step = 0.2;
  if (maxSSE > 0) {
    step = RoundTickStep(maxSSE / 5.0);
    high = step * std::ceil(maxSSE / step - 1e-9);
  }
  if (logScale) {
    low = std::floor(std::log10(minPositive));
    high = std::ceil(std::log10(std::max(maxSSE, minPositive)));
    if (high <= low) high = low + 1;
  }
  auto yOf = [&](double sse) {
    const double v = logScale ? std::log10(std::max(sse, minPositive)) : sse;
    return area.bottom() - (v - low) / (high - low) * area.height();
  };
  auto xOf = [&](double epoch) { return area.left() + epoch / maxEpoch * area.width(); };
  painter.setPen(QPen(QColor(220, 220, 220), 1));
  int ticks = 5;
  if (logScale) ticks = static_cast<int>(high - low);
  else if (maxSSE > 0) ticks = std::clamp(static_cast<int>(std::lround(high / step)), 1, 10);
  for (int t = 0; t <= ticks; ++t) {
    const double y = area.bottom() - t * area.height() / ticks;
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
  }
  painter.setPen(Qt::black);
  painter.drawRect(area);
  for (int t = 0; t <= ticks; ++t) {
    const double y = area.bottom() - t * area.height() / ticks;
    const double v = logScale ? std::pow(10.0, low + t) : low + t * (high - low) / ticks;
    painter.drawText(QRectF(0, y - 9, area.left() - 6, 18), Qt::AlignRight | Qt::AlignVCenter, ExploreNumber(v));
  }
  // Epoch ticks at round numbers too (at most five intervals, whole epochs), so a run of 150
  // epochs reads 0, 50, 100, 150 rather than 0, 38, 75, 113, 150.
  const double epochStep = RoundTickStep(std::max(maxEpoch / 5.0, 1.0));
  for (double epoch = 0.0; epoch <= maxEpoch * (1 + 1e-9); epoch += epochStep) {
    QRectF label(xOf(epoch) - 40, area.bottom() + 2, 80, 18);
    if (label.right() > size.width()) {  // the last label ends at the picture's edge, not beyond it
      label.moveRight(size.width() - 2.0);
      painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QLocale().toString(std::llround(epoch)));
    } else {
      painter.drawText(label, Qt::AlignCenter, QLocale().toString(std::llround(epoch)));
    }
  }
  painter.drawText(QRectF(area.left(), area.bottom() + 22, area.width(), 20), Qt::AlignCenter, QStringLiteral("Epochs"));
  painter.save();
  painter.translate(12, area.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-area.height() / 2, -10, area.height(), 20), Qt::AlignCenter,
                   logScale ? QStringLiteral("Total SSE (logarithmic scale)") : QStringLiteral("Total SSE"));
  painter.restore();
  painter.drawText(QRectF(0, 4, size.width(), 22), Qt::AlignCenter, QStringLiteral("Total SSE against epochs"));

  // More points than pixel columns: each column draws the first, highest, lowest and last of its
  // points, which looks the same and costs the width of the plot, not the length of the run.
  QPolygonF line;
  if (points.size() <= static_cast<std::size_t>(2 * area.width())) {
    for (const SSEEntry& e : points) line << QPointF(xOf(e.Epoch), yOf(e.SSE));
  } else {
    int column = -1;
    QPointF first, top, bottom, last;
    auto flush = [&] {
      if (column < 0) return;
      line << first;
      if (top.x() <= bottom.x()) line << top << bottom; else line << bottom << top;
      line << last;
    };
    for (const SSEEntry& e : points) {
      const QPointF p(xOf(e.Epoch), yOf(e.SSE));
      const int c = static_cast<int>(p.x());
      if (c != column) {
        flush();
        column = c;
        first = top = bottom = last = p;
        continue;
      }
      if (p.y() < top.y()) top = p;
      if (p.y() > bottom.y()) bottom = p;
      last = p;
    }
    flush();
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (painter.paintEngine() != nullptr && painter.paintEngine()->type() == QPaintEngine::Raster) {
    // On screen and in PNG: two hairlines half a pixel apart look like the 2-pixel line and
    // take a fifteenth of its time, since the raster engine strokes any wider antialiased line
    // through its general path stroker (about 7 ms for a long run's curve, at every live redraw).
    painter.setPen(QPen(kExploreLow, 1));
    painter.drawPolyline(line);
    painter.translate(0.5, 0.5);
    painter.drawPolyline(line);
    painter.translate(-0.5, -0.5);
  } else {
    painter.setPen(QPen(kExploreLow, 2));  // SVG and print keep the line as one stroke
    painter.drawPolyline(line);
  }
  if (points.size() <= 200) {
    painter.setBrush(kExploreLow);
    for (const QPointF& p : line) painter.drawEllipse(p, 2.5, 2.5);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (stopEpoch_) {
    QPen dashed(QColor(200, 0, 0), 1.5, Qt::DashLine);
    painter.setPen(dashed);
    const double x = xOf(*stopEpoch_);
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  }
  if (!stopNote_.isEmpty()) {
    painter.setPen(QColor(200, 0, 0));
    painter.drawText(QRectF(area.left() + 6, area.top() + 4, area.width() - 12, 20), Qt::AlignRight | Qt::AlignVCenter,
                     stopNote_);
  }
}

}  // namespace quorvel
