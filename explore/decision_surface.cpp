/*
 * Computes one unit's activity on a grid over two inputs and paints it as a smoothed colour image
 * with pattern markers, ticks and a legend. Refresh does all the work that needs the network and
 * keeps the results, so Render can repaint at any size without it. The ranges in the stored
 * request tie the parts together: the grid is computed over them, and PixelFor places markers and
 * ticks by them. Until a Refresh has run to its end, only a message is shown.
 */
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
  // Cleared first and set again as the last step, so each early return below leaves the message on
  // show and not a half-updated picture.
  ready_ = false;
  cells_.clear();
  dots_.clear();
  if (!view.Prepare(state) || state.NumInputs < 1) {
    update();
    return;
  }
  // A reference to the member, not a copy: PixelFor, DrawTicks and callers of Request go on using
  // these ranges after the call.
  SurfaceRequest& r = request_;
  r.UnitLayer = layer;
  r.Unit = unit;
  r.XInput = xInput;
  r.YInput = yInput;
  r.Columns = r.Rows = kCells;
  // Inputs are numbered from 1, hence one slot more than there are inputs. The zeros stay in force
  // when `heldPattern` names no existing pattern.
  r.HeldInputs.assign(static_cast<std::size_t>(state.NumInputs) + 1, 0.0);
  const bool held = heldPattern >= 1 && heldPattern <= state.NumPatterns;
  if (held)
    for (int i = 1; i <= state.NumInputs; ++i) r.HeldInputs[static_cast<std::size_t>(i)] = state.InputPatterns(heldPattern, i);
  auto range = [&state](int input, double& low, double& high) {
    const InputRange span = input >= 1 && input <= state.NumInputs ? PatternInputRange(state, input) : InputRange{};
    low = span.Min;
    high = span.Max;
    // An input with the same value in every pattern has no span, and PixelFor would divide by 0.
    // If all are 0.3, the range becomes -0.2..0.8 here and -0.3..0.9 with the margin; a range of
    // 0..1 just becomes -0.1..1.1.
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
  // Cells are stored row after row, so row 2, column 5 is cell 2 * 128 + 5 = 261. Row 0 becomes
  // the top line of the image, where PixelFor puts YMax, so the cells have to come in that order
  // for markers and colours to match.
  for (int row = 0; row < kCells; ++row) {
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(row));
    for (int col = 0; col < kCells; ++col) line[col] = ActivityPixel(cells_[static_cast<std::size_t>(row * kCells + col)]);
  }
  // A hidden unit has no target of its own, so its markers show the first output's. If the chosen
  // output does not exist, the target is NaN and DrawMarker draws its diamond.
  const int targetUnit = layer == Layer::Output ? unit : 1;
  for (int p = 1; p <= state.NumPatterns; ++p)
    dots_.push_back({state.InputPatterns(p, xInput), state.InputPatterns(p, yInput),
                     targetUnit <= state.NumOutputs ? state.TargetPatterns(p, targetUnit) : std::nan("")});
  title_ = QStringLiteral("Activity of %1 unit %2").arg(layer == Layer::Output ? QStringLiteral("output") : QStringLiteral("hidden")).arg(unit);
  xLabel_ = QStringLiteral("Input %1").arg(xInput);
  yLabel_ = QStringLiteral("Input %1").arg(yInput);
  // With two inputs or fewer the title carries no note about held values.
  heldNote_ = state.NumInputs > 2 ? (held ? QStringLiteral("other inputs held at pattern %1's values").arg(heldPattern)
                                          : QStringLiteral("other inputs held at 0"))
                                  : QString();
  ready_ = true;
  update();
}

QRectF DecisionSurface::PlotArea(const QSize& size) const {
  // The 90 pixels on the right take the legend: a gap of 22, the bar of 18, another gap of 4 and
  // labels 40 wide, 84 in all.
  const double left = 56, top = 30, right = size.width() - 90.0, bottom = size.height() - 44.0;
  return QRectF(left, top, std::max(right - left, 10.0), std::max(bottom - top, 10.0));
}

// The y axis is flipped, since pixels grow downwards: YMax falls on the top edge and YMin on the
// bottom one. DrawPoints::ValueAt is the inverse and must change together with this.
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
  // The grid of computed cells, smoothed between their centres (bilinear) at any size.
  painter.save();
  // Smoothing is wanted for the stretched grid alone; the save and restore around it keep the hint
  // from the later drawing.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(area, image_);
  painter.restore();
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area);
  DrawPatternMarkers(painter, size);
  painter.setPen(Qt::black);
  painter.drawText(QRectF(0, 4, size.width(), 22), Qt::AlignCenter,
                   title_ + (heldNote_.isEmpty() ? QString() : QStringLiteral("  (") + heldNote_ + QStringLiteral(")")));
  DrawTicks(painter, size);
  painter.drawText(QRectF(area.left(), area.bottom() + 20, area.width(), 20), Qt::AlignCenter, xLabel_);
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
  painter.drawText(QRectF(bar.left() - 10, bar.bottom() + 2, 80, 16), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("activity"));
  // What the markers' shapes say, under the plot's left end.
  const double legendY = area.bottom() + 30;
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The samples come from the same function as the real markers, so the key follows any change to
  // their shapes.
  DrawMarker(painter, QPointF(area.left() + 6, legendY), 1.0);
  DrawMarker(painter, QPointF(area.left() + 78, legendY), 0.0);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::black);
  painter.drawText(QRectF(area.left() + 15, legendY - 8, 60, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("target 1"));
  painter.drawText(QRectF(area.left() + 87, legendY - 8, 60, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("target 0"));
}

// A pattern's marker: a square for a high target (0.5 or more), a circle for a low one, a
// diamond where there is no target; filled with the target's colour inside a white and a black
// outline, so that it stands out on any colour of the surface, its own included.
void DecisionSurface::DrawMarker(QPainter& painter, QPointF at, double target) {
  QPainterPath shape;
  // Tested before the comparison below, because NaN >= 0.5 is false and a missing target would
  // pass for a low one.
  if (!std::isfinite(target)) {
    shape.moveTo(at + QPointF(0, -7));
    shape.lineTo(at + QPointF(7, 0));
    shape.lineTo(at + QPointF(0, 7));
    shape.lineTo(at + QPointF(-7, 0));
    shape.closeSubpath();
  } else if (target >= 0.5) {
    shape.addRect(QRectF(at - QPointF(5.5, 5.5), QSizeF(11, 11)));
  } else {
    shape.addEllipse(at, 5.5, 5.5);
  }
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on the outline, so the white one reaches 2 pixels out and the black one,
  // drawn over it, 0.65. That leaves a white ring of 1.35 pixels, and the fill covers the white
  // inside.
  painter.setPen(QPen(Qt::white, 4.0));
  painter.drawPath(shape);
  painter.setPen(QPen(Qt::black, 1.3));
  // Targets beyond 0..1 take the colour of the nearer end; the shape was chosen from the unclamped
  // value.
  painter.setBrush(std::isfinite(target) ? ActivityColour(std::clamp(target, 0.0, 1.0)) : kExploreNoActivity);
  painter.drawPath(shape);
}

void DecisionSurface::DrawPatternMarkers(QPainter& painter, const QSize& size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The clip reaches 9 pixels past the plot so that a marker on its edge stays whole: a square
  // extends 5.5 plus 2 for the white pen.
  painter.setClipRect(PlotArea(size).adjusted(-9, -9, 9, 9));
  for (const Dot& d : dots_) DrawMarker(painter, PixelFor(size, d.X, d.Y), d.Target);
  painter.restore();
}

std::vector<double> DecisionSurface::Ticks(double low, double high) {
  std::vector<double> ticks;
  // Written as a negation so that a NaN bound gives an empty list too, as equal or reversed bounds
  // do.
  if (!(high > low)) return ticks;
  const double step = RoundTickStep((high - low) / 6.0 * (1 - 1e-9));  // five to eight ticks
  // `k` counts whole steps and each tick is multiplied out, so rounding errors do not add up along
  // the axis. The small tolerances keep a tick that falls on either end. From -0.1 to 1.1 with a
  // step of 0.2, k runs from 0 to 5 and gives 0 to 1.
  for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; k += 1.0)
    ticks.push_back(std::abs(k) < 0.5 ? 0.0 : k * step);  // never "-0"
  return ticks;
}

// Round numbers on both axes (1, 2 or 5 times a power of ten apart), with a short tick each.
void DecisionSurface::DrawTicks(QPainter& painter, const QSize& size) const {
  const QRectF area = PlotArea(size);
  const SurfaceRequest& r = request_;
  painter.setPen(Qt::black);
  for (double x : Ticks(r.XMin, r.XMax)) {
    // Only x is used; the y passed along is just some value within the range.
    const double px = PixelFor(size, x, r.YMin).x();
    painter.drawLine(QPointF(px, area.bottom()), QPointF(px, area.bottom() + 4));
    painter.drawText(QRectF(px - 40, area.bottom() + 4, 80, 16), Qt::AlignCenter, ExploreNumber(x));
  }
  for (double y : Ticks(r.YMin, r.YMax)) {
    const double py = PixelFor(size, r.XMin, y).y();
    painter.drawLine(QPointF(area.left() - 4, py), QPointF(area.left(), py));
    painter.drawText(QRectF(0, py - 9, area.left() - 6, 18), Qt::AlignRight | Qt::AlignVCenter, ExploreNumber(y));
  }
}

}  // namespace quorvel
