/*
 * Maps the hidden activities of the patterns to points and paints them as a scatter plot with
 * axes, ticks and a colour legend. Refresh fills the shared map, colours and message; painting,
 * hovering and the number export only read them. A message that is not empty takes the place of
 * the plot, so Refresh and Clear must keep message and map in step. Layout derives the axis ranges
 * anew from the map and the picture size, which lets painting and hit testing agree without stored
 * pixel positions.
 */
#include "explore/components_map.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "explore/explore_export.h"

namespace quorvel {
namespace {
// The bottom margin holds three bands below the plot: tick labels at 4 to 20 pixels, the axis name
// at 20 to 36, and the colour legend, which starts 50 below (70 - 20).
constexpr double kMarginLeft = 64, kMarginRight = 24, kMarginTop = 30, kMarginBottom = 70, kPoint = 5;

QString Percent(double share) { return QLocale().toString(share * 100.0, 'f', 1) + QStringLiteral(" %"); }
}  // namespace

// Tracking makes Qt send mouse moves while no button is held, which hovering over points relies
// on.
ComponentsMap::ComponentsMap(QWidget* parent) : ExploreView(parent) { setMouseTracking(true); }

void ComponentsMap::Clear(const QString& why) {
  // Dropping the old map as well leaves no points for ToolTipAt to find under the message.
  map_ = ComponentMap{};
  message_ = why;
  update();
}

void ComponentsMap::Refresh(const NetworkState& state, const ActivityTable& table) {
  // Render prefers a message to the map, so one left from an earlier call would hide the new
  // picture.
  message_.clear();
  try {
    map_ = MapActivities(table);
  } catch (const std::bad_alloc&) {
    // Returning after Clear keeps the checks below from replacing this message with one about an
    // empty map.
    Clear(QStringLiteral("There is not enough memory for the covariance of the hidden units: no map."));
    return;
  }
  colours_ = ColoursByTarget(state);
  // The unit limit is tested first, so its message wins over those for a map without patterns.
  if (map_.TooManyUnits)
    message_ = QStringLiteral("The map is drawn for up to %1 hidden units; this network has %2.")
                   .arg(kMostComponentUnits)
                   .arg(map_.Units);
  else if (map_.Patterns.empty())
    message_ = map_.LeftOut.empty() ? QStringLiteral("No patterns to map.")
                                    : QStringLiteral("The hidden activities of every pattern are no numbers (the run "
                                                     "diverged): there is no map to draw.");
  update();
}

ComponentsMap::Frame ComponentsMap::Layout(const QSize& size) const {
  Frame f;
  // At least 10 pixels each way, so that a tiny picture never gives a plot of zero or negative
  // size.
  f.Plot = QRectF(kMarginLeft, kMarginTop, std::max(size.width() - kMarginLeft - kMarginRight, 10.0),
                  std::max(size.height() - kMarginTop - kMarginBottom, 10.0));
  if (map_.RawSpace) {
    // Activities: the unit square, widened to hold every point.
    f.XMin = 0;
    f.XMax = 1;
    f.YMin = 0;
    f.YMax = 1;
  } else {
    // Both ranges start at 0 and only grow, so the origin is in the frame even when every point
    // lies to one side of it.
    f.XMin = f.XMax = f.YMin = f.YMax = 0;
  }
  for (std::size_t k = 0; k < map_.X.size(); ++k) {
    f.XMin = std::min(f.XMin, map_.X[k]);
    f.XMax = std::max(f.XMax, map_.X[k]);
    f.YMin = std::min(f.YMin, map_.Y[k]);
    f.YMax = std::max(f.YMax, map_.Y[k]);
  }
  const auto widen = [](double& lo, double& hi) {
    // Adds 6 % of the span at each end: 0..1 becomes -0.06..1.06. The floor of 1e-9 matters when
    // all points are 0 on an axis, as the span would otherwise be 0 and PointAt would divide by
    // it.
    const double pad = std::max((hi - lo) * 0.06, 1e-9);
    lo -= pad;
    hi += pad;
  };
  widen(f.XMin, f.XMax);
  widen(f.YMin, f.YMax);
  return f;
}

// `k` is a position in the map's lists, not a pattern number, and is not range-checked. Pixels
// grow downwards, so y is measured up from the bottom edge: with a range of -0.06..1.06 the value
// 0.5 lands at (0.5 + 0.06) / 1.12 = half the height.
QPointF ComponentsMap::PointAt(int k, const QSize& size) const {
  const Frame f = Layout(size);
  const double x = map_.X[static_cast<std::size_t>(k)], y = map_.Y[static_cast<std::size_t>(k)];
  return {f.Plot.left() + (x - f.XMin) / (f.XMax - f.XMin) * f.Plot.width(),
          f.Plot.bottom() - (y - f.YMin) / (f.YMax - f.YMin) * f.Plot.height()};
}

QString ComponentsMap::AxisName(int k) const {
  if (map_.RawSpace)
    return QStringLiteral("Hidden unit %1 activity (%2 of the variance)").arg(k + 1).arg(Percent(map_.Share[k]));
  // Answers before a share is looked up for a second component that does not exist.
  if (k >= map_.Count) return QStringLiteral("(one hidden unit: nothing up)");
  return QStringLiteral("Component %1 (%2 of the variance)").arg(k + 1).arg(Percent(map_.Share[k]));
}

void ComponentsMap::Render(QPainter& painter, const QSize& size) const {
  if (!message_.isEmpty() || map_.Patterns.empty()) {
    DrawViewMessage(painter, size, message_.isEmpty() ? NoNetworkText() : message_);
    return;
  }
  const Frame f = Layout(size);
  painter.setPen(QColor(150, 150, 150));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(f.Plot);
  // Ticks on both axes.
  painter.setPen(Qt::black);
  const auto sx = [&f](double x) { return f.Plot.left() + (x - f.XMin) / (f.XMax - f.XMin) * f.Plot.width(); };
  const auto sy = [&f](double y) { return f.Plot.bottom() - (y - f.YMin) / (f.YMax - f.YMin) * f.Plot.height(); };
  // Asks for a step of about a sixth of the span. The loops begin at the first multiple of it
  // inside the frame: from -0.06 with a step of 0.2, ceil(-0.3) gives a first tick at 0.
  const double xs = RoundTickStep((f.XMax - f.XMin) / 6), ys = RoundTickStep((f.YMax - f.YMin) / 6);
  for (double t = std::ceil(f.XMin / xs) * xs; t <= f.XMax; t += xs) {
    painter.drawLine(QPointF(sx(t), f.Plot.bottom()), QPointF(sx(t), f.Plot.bottom() + 4));
    // Repeated adding can leave a tiny remainder where 0 is meant, and ceil can yield -0; both are
    // labelled as plain 0.
    painter.drawText(QRectF(sx(t) - 40, f.Plot.bottom() + 4, 80, 16), Qt::AlignCenter, ExploreNumber(std::abs(t) < xs * 1e-9 ? 0.0 : t));
  }
  for (double t = std::ceil(f.YMin / ys) * ys; t <= f.YMax; t += ys) {
    painter.drawLine(QPointF(f.Plot.left() - 4, sy(t)), QPointF(f.Plot.left(), sy(t)));
    painter.drawText(QRectF(0, sy(t) - 8, f.Plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                     ExploreNumber(std::abs(t) < ys * 1e-9 ? 0.0 : t));
  }
  painter.drawText(QRectF(f.Plot.left(), f.Plot.bottom() + 20, f.Plot.width(), 16), Qt::AlignCenter, AxisName(0));
  // The rotated text is centred on the moved origin, so its rectangle is as wide as the plot is
  // high. Without the restore everything painted afterwards would be turned too.
  painter.save();
  painter.translate(12, f.Plot.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-f.Plot.height() / 2, -8, f.Plot.height(), 16), Qt::AlignCenter, AxisName(1));
  painter.restore();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(Qt::black, 0.6));
  for (std::size_t k = 0; k < map_.Patterns.size(); ++k) {
    // Coordinates go by `k` but colours by pattern number; the two differ once patterns are left
    // out. A pattern with no colour entry gets the neutral one.
    const int p = map_.Patterns[k];
    painter.setBrush(colours_.ByPattern.size() > static_cast<std::size_t>(p) ? colours_.ByPattern[static_cast<std::size_t>(p)]
                                                                             : kExploreNoActivity);
    painter.drawEllipse(PointAt(static_cast<int>(k), size), kPoint, kPoint);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::black);
  QString title = map_.RawSpace ? QStringLiteral("The hidden space of the %1 patterns").arg(map_.Patterns.size())
                                : QStringLiteral("The %1 patterns on the first principal components of %2 hidden units")
                                      .arg(map_.Patterns.size())
                                      .arg(map_.Units);
  if (!map_.LeftOut.empty()) title += QStringLiteral("; %1 left out: their activities are no numbers").arg(map_.LeftOut.size());
  painter.drawText(QRectF(6, 4, size.width() - 12, kMarginTop - 8), Qt::AlignLeft | Qt::AlignVCenter, title);
  DrawColourLegend(painter, 6, size.height() - 20, size.width() - 6, colours_);
}

QString ComponentsMap::ToolTipAt(QPointF point) const {
  QStringList hits;
  const QSize size = PictureSize();
  for (std::size_t k = 0; k < map_.Patterns.size(); ++k) {
    const QPointF at = PointAt(static_cast<int>(k), size);
    // The reach is 6 pixels, one more than the drawn radius. All points within it are listed, one
    // to a line, so patterns that coincide can still be told apart.
    if (std::hypot(at.x() - point.x(), at.y() - point.y()) <= kPoint + 1)
      hits << QStringLiteral("Pattern %1 (%2, %3)")
                  .arg(map_.Patterns[k])
                  .arg(ExploreNumber(map_.X[k]), ExploreNumber(map_.Y[k]));
  }
  return hits.join(QLatin1Char('\n'));
}

QByteArray ComponentsMap::NumbersCsv() const {
  // One table of three columns: a row per point, then each axis's variance, share and loadings.
  QByteArray csv;
  const QString x = map_.RawSpace ? QStringLiteral("Hidden unit 1") : QStringLiteral("Component 1");
  const QString y = map_.RawSpace ? QStringLiteral("Hidden unit 2") : QStringLiteral("Component 2");
  // With a single component the second column stays blank instead of showing a number that means
  // nothing.
  const auto second = [this](double v) { return map_.Count > 1 ? CsvNumberText(v) : QString(); };
  AddCsvRow(csv, {QStringLiteral("Pattern"), x, y});
  for (std::size_t k = 0; k < map_.Patterns.size(); ++k)
    AddCsvRow(csv, {QString::number(map_.Patterns[k]), CsvNumberText(map_.X[k]), second(map_.Y[k])});
  // Without components there are no shares, variances or loadings to read, so the table ends with
  // the points.
  if (map_.Count == 0) return csv;
  AddCsvRow(csv, {QStringLiteral("share of the variance"), CsvNumberText(map_.Share[0]), second(map_.Share[1])});
  AddCsvRow(csv, {QStringLiteral("variance"), CsvNumberText(map_.Eigenvalue[0]), second(map_.Eigenvalue[1])});
  // Loadings are indexed by component, then by unit from 0, while the label counts from 1. The
  // test stands outside the second lookup because an argument to `second` would be indexed before
  // the function could check the count.
  for (int u = 0; u < map_.Units; ++u)
    AddCsvRow(csv, {QStringLiteral("loading of hidden unit %1").arg(u + 1),
                    CsvNumberText(map_.Loadings[0][static_cast<std::size_t>(u)]),
                    map_.Count > 1 ? CsvNumberText(map_.Loadings[1][static_cast<std::size_t>(u)]) : QString()});
  return csv;
}


}  // namespace quorvel
