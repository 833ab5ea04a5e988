#include "explore/decision_surface.h"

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

DecisionSurface::DecisionSurface(QWidget* parent) : ExploreView(parent) {}

void DecisionSurface::Refresh(const NetworkState& state, NetworkView& view, Layer layer, int unit, int xInput,
                              int yInput, int heldPattern) {
  ready_ = false;
  cells_.clear();
  dots_.clear();
  if (!view.Prepare(state) || state.NumInputs < 1) {
    update();
    return;
  }
  SurfaceRequest& r = request_;
  r.UnitLayer = layer;
  r.Unit = unit;
  r.XInput = xInput;
  r.YInput = yInput;
  r.Columns = r.Rows = kCells;
  r.HeldInputs.assign(static_cast<std::size_t>(state.NumInputs) + 1, 0.0);
  const bool held = heldPattern >= 1 && heldPattern <= state.NumPatterns;
  if (held)
    for (int i = 1; i <= state.NumInputs; ++i) r.HeldInputs[static_cast<std::size_t>(i)] = state.InputPatterns(heldPattern, i);
  auto range = [&state](int input, double& low, double& high) {
    const InputRange span = input >= 1 && input <= state.NumInputs ? PatternInputRange(state, input) : InputRange{};
    low = span.Min;
    high = span.Max;
    if (high - low <= 0) {
      low -= 0.5;
      high += 0.5;
    }
    const double margin = (high - low) * kMargin;
    low -= margin;
    high += margin;
  };
  range(xInput, r.XMin, r.XMax);
  range(yInput, r.YMin, r.YMax);
  if (!view.ComputeSurface(state, r, cells_)) {
    update();
    return;
  }
  image_ = QImage(kCells, kCells, QImage::Format_RGB32);
  for (int row = 0; row < kCells; ++row) {
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(row));
    for (int col = 0; col < kCells; ++col) line[col] = ActivityPixel(cells_[static_cast<std::size_t>(row * kCells + col)]);
  }
  const int targetUnit = layer == Layer::Output ? unit : 1;
  for (int p = 1; p <= state.NumPatterns; ++p)
    dots_.push_back({state.InputPatterns(p, xInput), state.InputPatterns(p, yInput),
                     targetUnit <= state.NumOutputs ? state.TargetPatterns(p, targetUnit) : std::nan("")});
  title_ = QStringLiteral("Activity of %1 unit %2").arg(layer == Layer::Output ? QStringLiteral("output") : QStringLiteral("hidden")).arg(unit);
  xLabel_ = QStringLiteral("Input %1").arg(xInput);
  yLabel_ = QStringLiteral("Input %1").arg(yInput);
  heldNote_ = state.NumInputs > 2 ? (held ? QStringLiteral("other inputs held at pattern %1's values").arg(heldPattern)
                                          : QStringLiteral("other inputs held at 0"))
                                  : QString();
  ready_ = true;
  update();
}

QRectF DecisionSurface::PlotArea(const QSize& size) const {
  const double left = 56, top = 30, right = size.width() - 90.0, bottom = size.height() - 44.0;
  return QRectF(left, top, std::max(right - left, 10.0), std::max(bottom - top, 10.0));
}

QPointF DecisionSurface::PixelFor(const QSize& size, double x, double y) const {
  const QRectF a = PlotArea(size);
  const SurfaceRequest& r = request_;
  return {a.left() + (x - r.XMin) / (r.XMax - r.XMin) * a.width(), a.top() + (r.YMax - y) / (r.YMax - r.YMin) * a.height()};
}

void DecisionSurface::Render(QPainter& painter, const QSize& size) const {
  if (!ready_) {
    DrawViewMessage(painter, size, NoNetworkText());
    return;
  }
  const QRectF area = PlotArea(size);
  painter.drawImage(area, image_);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Each dot in a black and white ring, so that it stands out on any colour of the map.
  painter.setPen(QPen(Qt::black, 1.0));
  for (const Dot& d : dots_) {
    const QPointF at = PixelFor(size, d.X, d.Y);
    painter.setBrush(Qt::white);
    painter.drawEllipse(at, 5.5, 5.5);
    painter.setBrush(ActivityColour(d.Target));
    painter.drawEllipse(at, 3.5, 3.5);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::black);
  const SurfaceRequest& r = request_;
  painter.drawText(QRectF(0, 4, size.width(), 22), Qt::AlignCenter,
                   title_ + (heldNote_.isEmpty() ? QString() : QStringLiteral("  (") + heldNote_ + QStringLiteral(")")));
  painter.drawText(QRectF(area.left() - 30, area.bottom() + 2, 60, 18), Qt::AlignCenter, ExploreNumber(r.XMin));
  painter.drawText(QRectF(area.right() - 80, area.bottom() + 2, 80, 18), Qt::AlignRight | Qt::AlignVCenter, ExploreNumber(r.XMax));
  painter.drawText(QRectF(area.left(), area.bottom() + 20, area.width(), 20), Qt::AlignCenter, xLabel_);
  painter.drawText(QRectF(0, area.top() - 8, area.left() - 4, 18), Qt::AlignRight | Qt::AlignVCenter, ExploreNumber(r.YMax));
  painter.drawText(QRectF(0, area.bottom() - 10, area.left() - 4, 18), Qt::AlignRight | Qt::AlignVCenter, ExploreNumber(r.YMin));
  painter.save();
  painter.translate(14, area.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-area.height() / 2, -10, area.height(), 20), Qt::AlignCenter, yLabel_);
  painter.restore();
  // Legend: the colour of each activity from 0 (bottom) to 1 (top).
  const QRectF bar(area.right() + 22, area.top(), 18, area.height());
  QImage scale(1, 256, QImage::Format_RGB32);
  for (int s = 0; s < 256; ++s) scale.setPixel(0, 255 - s, ActivityColour(s / 255.0).rgb());
  painter.drawImage(bar, scale);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(bar);
  painter.drawText(QRectF(bar.right() + 4, bar.top() - 8, 40, 18), Qt::AlignLeft | Qt::AlignVCenter, ExploreNumber(1.0));
  painter.drawText(QRectF(bar.right() + 4, bar.center().y() - 9, 40, 18), Qt::AlignLeft | Qt::AlignVCenter, ExploreNumber(0.5));
  painter.drawText(QRectF(bar.right() + 4, bar.bottom() - 10, 40, 18), Qt::AlignLeft | Qt::AlignVCenter, ExploreNumber(0.0));
  painter.drawText(QRectF(bar.left() - 20, bar.bottom() + 2, 80, 36), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("activity;\ndots: target"));
}

}  // namespace quorvel
