/*
 * Draws the total error against epochs from three sources: the history in the network state,
 * printouts of the run in progress and a record of single epochs. Render merges history and
 * printouts through Points, chooses both axes and has Line turn everything into one polyline, in
 * which the record replaces the points from its first epoch on. Render also keeps the epoch axis
 * it used, which the mouse handlers need to turn a drag into a zoom. RunEnded must come before the
 * Refresh that is to explain the stop, because Refresh leaves the note alone while a run is on.
 */
#include "explore/error_curve.h"

#include <QEvent>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

ErrorCurve::ErrorCurve(QWidget* parent) : ExploreView(parent) {}

void ErrorCurve::Refresh(const NetworkState& state) {
  const int count = std::clamp<int>(state.SSEHistoryCount, 0, kMaxHistory);
  // Entries count from 1, so slot 0 is skipped; the clamp above keeps the copy within kMaxHistory
  // entries whatever the count says.
  history_.assign(state.SSEHistory.begin() + 1, state.SSEHistory.begin() + 1 + count);
  last_.reset();
  // The history can end before the last epoch done, say at 900 of 950; the state's own total then
  // gives the end point.
  if (count > 0 && state.EpochsDone > history_.back().Epoch)
    last_ = SSEEntry{static_cast<double>(state.EpochsDone), state.TotalSSE};
  if (!running_) {
    stopNote_.clear();
    stopEpoch_.reset();
    if (count > 0 && state.EpochsDone > 0) {
      const QString epochs = QLocale().toString(state.EpochsDone);
      stopEpoch_ = state.EpochsDone;
      // The first reason that fits wins: a run the user stopped just as it reached all hits is put
      // down to the hits. The bare epoch is left for a state that no reason fits.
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

void ErrorCurve::Clear() {
  record_.Clear();
  history_.clear();
  live_.clear();
  last_.reset();
  stopNote_.clear();
  stopEpoch_.reset();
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
  // With a stride of 4, three printouts are passed over and the fourth is taken.
  if (++liveSkipped_ < liveStride_) return;
  liveSkipped_ = 0;
  if (static_cast<int>(live_.size()) >= kMostLivePoints) {
    // Keep every other point and take only every other printout from now on.
    std::size_t kept = 0;
    // Keeps the odd positions, so the newest of the 20,000 points, at 19,999, survives and 10,000
    // remain, still in epoch order.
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
  // -1 lets live points in from epoch 0 when there is no history.
  const double last = points.empty() ? -1.0 : points.back().Epoch;
  // Live points up to the history's last epoch are left out, as the history covers that stretch;
  // this keeps the joined list in epoch order without a sort.
  for (const SSEEntry& e : live_)
    if (e.Epoch > last) points.push_back(e);
  if (last_ && (points.empty() || last_->Epoch > points.back().Epoch)) points.push_back(*last_);
  return points;
}

void ErrorCurve::Render(QPainter& painter, const QSize& size) const {
  // A diverged run's errors are no numbers from some epoch on: the curve ends where they begin.
  std::vector<SSEEntry> points = Points();
  std::erase_if(points, [](const SSEEntry& e) { return !std::isfinite(e.SSE); });
  if (points.empty() && record_.Empty()) {
    DrawViewMessage(painter, size, QStringLiteral("No training yet: the curve appears with the first run."));
    return;
  }
  const QRectF area = PlotArea(size);
  double maxEpoch = 1.0, maxSSE = 0.0, minPositive = 0.0;
  for (const SSEEntry& e : points) maxEpoch = std::max(maxEpoch, e.Epoch);
  if (!record_.Empty()) maxEpoch = std::max(maxEpoch, static_cast<double>(record_.LastEpoch()));
  if (stopEpoch_) maxEpoch = std::max(maxEpoch, *stopEpoch_);
  const EpochAxis axis = AxisFor(area, maxEpoch);
  // Kept for EpochAtX, which needs the axis as drawn rather than one worked out anew.
  shownAxis_ = axis;
  // The SSE axis fits the epochs shown.
  for (const SSEEntry& e : points) {
    if (e.Epoch < axis.Low || e.Epoch > axis.High) continue;
    maxSSE = std::max(maxSSE, e.SSE);
    if (e.SSE > 0 && (minPositive == 0.0 || e.SSE < minPositive)) minPositive = e.SSE;
  }
  double recordLow = 0.0, recordHigh = 0.0;
  if (!record_.Empty() && record_.Range(static_cast<std::int64_t>(std::floor(axis.Low)),
                                        static_cast<std::int64_t>(std::ceil(axis.High)), recordLow, recordHigh)) {
    maxSSE = std::max(maxSSE, recordHigh);
    if (recordLow > 0 && (minPositive == 0.0 || recordLow < minPositive)) minPositive = recordLow;
  }
  // A logarithm needs a value above 0; if none is shown, the axis stays linear even when the
  // logarithmic one is chosen.
  const bool logScale = logarithmic_ && minPositive > 0;
  // A linear scale ends at a round number: 1, 2 or 5 times a power of ten per tick.
  double low = 0.0, high = 1.0, step = 0.2;
  if (maxSSE > 0) high = RoundAxisTop(maxSSE, &step);
  if (logScale) {
    // Whole decades: values from 0.03 to 5 give -2 to 1, an axis from 0.01 to 10 with three
    // intervals. If all values are 1, both ends come out as 0, and the top moves up a decade so
    // that yOf does not divide by zero.
    low = std::floor(std::log10(minPositive));
    high = std::ceil(std::log10(std::max(maxSSE, minPositive)));
    if (high <= low) high = low + 1;
  }
  auto yOf = [&](double sse) {
    // A zero SSE is drawn at the lowest positive value, as its logarithm would be minus infinity.
    // Pixels grow downwards, hence the subtraction from the bottom.
    const double v = logScale ? std::log10(std::max(sse, minPositive)) : sse;
    return area.bottom() - (v - low) / (high - low) * area.height();
  };
  auto xOf = [&](double epoch) { return axis.X(epoch); };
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
  // epochs reads 0, 50, 100, 150 rather than 0, 38, 75, 113, 150; powers of ten on a log scale.
  std::vector<double> epochTicks;
  if (axis.Log) {
    for (double decade = 1.0; decade <= axis.High * (1 + 1e-9); decade *= 10.0)
      if (decade >= axis.Low * (1 - 1e-9)) epochTicks.push_back(decade);
  } else {
    // The floor of 1 keeps ticks on whole epochs in a short range. With a step of 100, an axis
    // from 120 has its first tick at 200; the 1e-9 saves a tick that rounding puts a hair outside
    // the axis.
    const double epochStep = RoundTickStep(std::max((axis.High - axis.Low) / 5.0, 1.0));
    for (double epoch = std::ceil(axis.Low / epochStep - 1e-9) * epochStep; epoch <= axis.High * (1 + 1e-9);
         epoch += epochStep)
      epochTicks.push_back(epoch);
  }
  for (double epoch : epochTicks) {
    // Centred under its tick; a label that would cross the picture's edge moves left only as
    // far as its own text needs, so it stays as close to its tick as the picture allows.
    const QString text = QLocale().toString(std::llround(epoch));
    const double half = painter.fontMetrics().horizontalAdvance(text) / 2.0 + 1.0;
    const double centre = std::min(xOf(epoch), size.width() - 2.0 - half);
    painter.drawText(QRectF(centre - 40, area.bottom() + 2, 80, 18), Qt::AlignCenter, text);
  }
  painter.drawText(QRectF(area.left(), area.bottom() + 22, area.width(), 20), Qt::AlignCenter,
                   axis.Log ? QStringLiteral("Epochs (logarithmic scale)") : QStringLiteral("Epochs"));
  painter.save();
  painter.translate(12, area.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-area.height() / 2, -10, area.height(), 20), Qt::AlignCenter,
                   logScale ? QStringLiteral("Total SSE (logarithmic scale)") : QStringLiteral("Total SSE"));
  painter.restore();
  painter.drawText(QRectF(0, 4, size.width(), 22), Qt::AlignCenter, QStringLiteral("Total SSE against epochs"));

  const QPolygonF line = Line(points, axis, yOf);
  painter.save();
  // The clip cuts off what lies outside a zoom; 3 pixels of slack leave dots of radius 2.5 on the
  // border whole.
  painter.setClipRect(area.adjusted(-3, -3, 3, 3));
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
  // With a record the line holds extremes of columns or buckets rather than plain points, so it
  // gets no dots.
  if (points.size() <= 200 && record_.Empty()) {
    painter.setBrush(kExploreLow);
    for (const QPointF& p : line) painter.drawEllipse(p, 2.5, 2.5);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.restore();
  if (dragFrom_ && dragTo_) {  // the epochs a drag in progress chooses
    painter.fillRect(QRectF(QPointF(std::min(*dragFrom_, *dragTo_), area.top()),
                            QPointF(std::max(*dragFrom_, *dragTo_), area.bottom())),
                     QColor(33, 102, 172, 40));
  }
  if (stopEpoch_ && *stopEpoch_ >= axis.Low && *stopEpoch_ <= axis.High) {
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

namespace quorvel {

// yOf is a lambda local to Render, so its type has no name that a plain parameter could use. The
// line follows the points up to the record's first epoch and the record from there on.
template <class Y>
QPolygonF ErrorCurve::Line(const std::vector<SSEEntry>& points, const EpochAxis& axis, Y yOf) const {
  const QRectF& area = axis.Area;
  auto xOf = [&axis](double epoch) { return axis.X(epoch); };
  QPolygonF line;
  const double recordFirst = record_.Empty() ? std::numeric_limits<double>::infinity()
                                             : static_cast<double>(record_.FirstEpoch());
  std::vector<SSEEntry> before;
  for (const SSEEntry& e : points)
    if (e.Epoch < recordFirst) before.push_back(e);
  // More points than pixel columns: each column draws the first, highest, lowest and last of its
  // points, which looks the same and costs the width of the plot, not the length of the run.
  if (before.size() <= static_cast<std::size_t>(2 * area.width())) {
    for (const SSEEntry& e : before) line << QPointF(xOf(e.Epoch), yOf(e.SSE));
  } else {
    int column = -1;
    QPointF first, top, bottom, last;
    // Writes a finished column as four points, with the two extremes in the order of their x, so
    // that the line does not run backwards.
    auto flush = [&] {
      if (column < 0) return;
      line << first;
      if (top.x() <= bottom.x()) line << top << bottom; else line << bottom << top;
      line << last;
    };
    for (const SSEEntry& e : before) {
      const QPointF p(xOf(e.Epoch), yOf(e.SSE));
      const int c = static_cast<int>(p.x());
      if (c != column) {
        flush();
        column = c;
        first = top = bottom = last = p;
        continue;
      }
      // A smaller y is higher on the screen, so top holds the highest SSE.
      if (p.y() < top.y()) top = p;
      if (p.y() > bottom.y()) bottom = p;
      last = p;
    }
    flush();
  }
  if (record_.Empty()) return line;
  // The record: per pixel column the lowest and highest SSE of its epochs, so no spike is lost
  // however many epochs share a column.
  const int columns = std::max(1, static_cast<int>(area.width()));
  const std::int64_t first = std::max<std::int64_t>(record_.FirstEpoch(), static_cast<std::int64_t>(std::floor(axis.Low)));
  const std::int64_t lastEpoch = std::min<std::int64_t>(record_.LastEpoch(), static_cast<std::int64_t>(std::ceil(axis.High)));
  // With so few epochs each entry is drawn at its own place. A bucket goes from its highest at the
  // first epoch to its lowest at the last, since the order of the values inside it is not kept.
  if (!axis.Log && lastEpoch - first + 1 <= 2 * columns) {
    for (const EpochRecord::Span& span : record_.Spans()) {
      if (!std::isfinite(span.Lowest)) continue;
      line << QPointF(xOf(static_cast<double>(span.First)), yOf(span.Highest));
      if (span.Highest != span.Lowest) line << QPointF(xOf(static_cast<double>(span.Last)), yOf(span.Lowest));
    }
    return line;
  }
  // Holds the SSE at which the last column's segment ended, be it low or high. If that was 5 and
  // the next column spans 4 to 9 on a linear scale, the low is nearer, so the segment runs from 4
  // up to 9 and the joining line stays short.
  double previousLow = 0.0;
  bool rising = false;
  for (int c = 0; c < columns; ++c) {
    // Neighbouring columns share no epoch: at 4 epochs per pixel from epoch 0, column 1 takes
    // epochs 4 to 7 and column 2 starts at 8. The 1e-9 keeps rounding from pushing an epoch on a
    // column's edge into the column before.
    const auto from =
        std::max<std::int64_t>(first, static_cast<std::int64_t>(std::ceil(axis.EpochAt(area.left() + c) - 1e-9)));
    const auto to = std::min<std::int64_t>(
        lastEpoch, static_cast<std::int64_t>(std::ceil(axis.EpochAt(area.left() + c + 1) - 1e-9)) - 1);
    double low = 0.0, high = 0.0;
    // On a logarithmic axis the first epochs can lie many pixels apart; columns between them hold
    // none, and the line runs straight across.
    if (from > to || !record_.Range(from, to, low, high)) continue;
    const double x = area.left() + (c + 0.5);
    // The column's segment starts at the end nearer to where the last one ended.
    rising = line.isEmpty() ? false : std::abs(yOf(high) - yOf(previousLow)) > std::abs(yOf(low) - yOf(previousLow));
    if (rising) line << QPointF(x, yOf(low)) << QPointF(x, yOf(high));
    else line << QPointF(x, yOf(high)) << QPointF(x, yOf(low));
    previousLow = rising ? high : low;
  }
  return line;
}

}  // namespace quorvel

namespace quorvel {

// The margins hold the texts Render draws: 78 pixels on the left for the SSE labels, 46 below for
// the epoch labels and the axis title. A picture of 800 by 400 has a plot of 700 by 324. The
// minimum of 10 keeps the size positive in a tiny window.
QRectF ErrorCurve::PlotArea(const QSize& size) {
  return QRectF(78, 30, std::max(size.width() - 100.0, 10.0), std::max(size.height() - 76.0, 10.0));
}

// Tries 4 to 10 ticks and keeps the lowest top; on a tie the earlier try stays. For 12, a step of
// 5 ends at 15 and a step of 2 at 12, so 2 wins. `largest` has to be above 0, which Render checks
// before the call.
double ErrorCurve::RoundAxisTop(double largest, double* step) {
  double best = 0.0, bestStep = 1.0;
  for (int ticks = 4; ticks <= 10; ++ticks) {
    const double s = RoundTickStep(largest / ticks);
    // The 1e-9 keeps a value that already is a whole number of steps from gaining another step
    // through rounding.
    const double top = s * std::ceil(largest / s - 1e-9);
    if (std::lround(top / s) > 10) continue;
    if (best == 0.0 || top < best - s * 1e-9) {
      best = top;
      bestStep = s;
    }
  }
  if (best == 0.0) {
    bestStep = RoundTickStep(largest / 5.0);
    best = bestStep * std::ceil(largest / bestStep - 1e-9);
  }
  if (step != nullptr) *step = bestStep;
  return best;
}

// On a logarithmic axis from 1 to 1000, epoch 10 lies a third of the way across. Epoch 0 has no
// logarithm and shares the place of epoch 1, and the axis spans at least one decade.
double ErrorCurve::EpochAxis::X(double epoch) const {
  if (Log) {
    const double low = std::log10(std::max(Low, 1.0)), high = std::log10(std::max(High, Low * 10.0));
    return Area.left() + (std::log10(std::max(epoch, 1.0)) - low) / std::max(high - low, 1e-9) * Area.width();
  }
  return Area.left() + (epoch - Low) / std::max(High - Low, 1e-9) * Area.width();
}

// The inverse of X, so both have to bound the ends of the axis in the same way. x is not clamped:
// a drag past the plot gives epochs outside the axis.
double ErrorCurve::EpochAxis::EpochAt(double x) const {
  const double t = (x - Area.left()) / std::max(Area.width(), 1.0);
  if (Log) {
    const double low = std::log10(std::max(Low, 1.0)), high = std::log10(std::max(High, Low * 10.0));
    return std::pow(10.0, low + t * (high - low));
  }
  return Low + t * (High - Low);
}

ErrorCurve::EpochAxis ErrorCurve::AxisFor(const QRectF& area, double maxEpoch) const {
  EpochAxis axis;
  axis.Area = area;
  axis.Log = logEpochs_;
  axis.Low = logEpochs_ ? 1.0 : 0.0;
  axis.High = std::max(maxEpoch, axis.Low + 1.0);
  if (zoom_) {
    // The zoom is bounded here and not in Zoom, because one that starts at epoch 0 on the linear
    // axis has to start at 1 on the logarithmic one.
    axis.Low = std::max(axis.Low, zoom_->first);
    axis.High = std::max(zoom_->second, axis.Low + 1.0);
  }
  return axis;
}

double ErrorCurve::EpochAtX(double x) const { return shownAxis_.EpochAt(x); }

void ErrorCurve::SetLogarithmicEpochs(bool logarithmic) {
  logEpochs_ = logarithmic;
  update();
}

void ErrorCurve::Zoom(double fromEpoch, double toEpoch) {
  if (toEpoch < fromEpoch) std::swap(fromEpoch, toEpoch);
  if (toEpoch - fromEpoch < 1.0) return;  // less than an epoch: nothing to show
  zoom_ = std::make_pair(fromEpoch, toEpoch);
  update();
}

void ErrorCurve::Unzoom() {
  zoom_.reset();
  update();
}

// Sets only the start of the drag; the shaded band waits for dragTo_, so a plain click draws none.
void ErrorCurve::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return ExploreView::mousePressEvent(event);
  dragFrom_ = event->position().x();
  dragTo_.reset();
}

void ErrorCurve::mouseMoveEvent(QMouseEvent* event) {
  if (!dragFrom_) return ExploreView::mouseMoveEvent(event);
  dragTo_ = event->position().x();
  update();
}

void ErrorCurve::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragFrom_ || event->button() != Qt::LeftButton) return ExploreView::mouseReleaseEvent(event);
  const double from = *dragFrom_, to = event->position().x();
  dragFrom_.reset();
  dragTo_.reset();
  // A drag of a few pixels is a click, not a choice of epochs.
  if (std::abs(to - from) >= 4) Zoom(EpochAtX(std::min(from, to)), EpochAtX(std::max(from, to)));
  update();
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so no drag
// starts and the release after it passes to the base class.
void ErrorCurve::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return ExploreView::mouseDoubleClickEvent(event);
  Unzoom();
}

}  // namespace quorvel
