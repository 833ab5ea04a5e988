/*
 * Draws a network as columns of units joined by weighted connections, and answers what lies under
 * the mouse. Refresh copies what it needs out of the network state into units_ and connections_,
 * so painting and hovering work without the state. Render and ToolTipAt both call Layout first,
 * which fills in the places for one picture size and does nothing when that size is already laid
 * out. Two orders hold it together: units_ runs layer by layer in unit order, which Layout uses to
 * find a connection's ends, and connections_ runs from narrow to wide, which decides what is
 * painted on top and what the mouse finds first.
 */
#include "explore/network_diagram.h"

#include <QEvent>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

// Projects p onto the line and clamps to the segment's ends; a segment of no length counts as the
// point a. For p (3,4), a (0,0), b (10,0): t = 30/100 = 0.3, the nearest point is (3,0) and the
// distance 4.
double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double length2 = QPointF::dotProduct(ab, ab);
  double t = length2 > 0 ? QPointF::dotProduct(p - a, ab) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const QPointF nearest = a + t * ab;
  return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// The same quadratic curve that Render draws with quadTo, so that hovering follows the painted
// arc: t = 0 gives Start, t = 1 gives End.
QPointF OnCurve(const NetworkDiagram::Connection& c, double t) {
  return (1 - t) * (1 - t) * c.Start + 2 * (1 - t) * t * c.Bend + t * t * c.End;
}

}  // namespace

// Without tracking, Qt reports mouse moves only while a button is held.
NetworkDiagram::NetworkDiagram(QWidget* parent) : ExploreView(parent) { setMouseTracking(true); }

// sizes_ is indexed in the order of LayerId, so the enumerators must keep the order inputs,
// hidden, outputs.
int NetworkDiagram::LayerSize(LayerId layer) const { return sizes_[static_cast<int>(layer)]; }

bool NetworkDiagram::DrawnAsCells(LayerId layer) const { return LayerSize(layer) > kLargestDrawnLayer; }

void NetworkDiagram::Refresh(const NetworkState& state, NetworkView& view, int pattern) {
  units_.clear();
  connections_.clear();
  // A default QSize is -1 x -1, which no real picture size equals, so the next Layout computes all
  // places anew.
  laidOut_ = QSize();
  // The lists are emptied before this, so a network that cannot be prepared leaves no units or
  // connections of the previous one behind.
  ready_ = view.Prepare(state);
  if (!ready_) {
    update();
    return;
  }
  sizes_[0] = state.NumInputs;
  sizes_[1] = state.NumHidden;
  sizes_[2] = state.NumOutputs;
  const bool shown = view.PresentPattern(state, pattern);
  pattern_ = shown ? pattern : 0;
  // NaN marks a value that does not exist: activities and net inputs without a pattern, and the
  // net input and threshold of input units. ToolTipAt tests for it before it prints an activity.
  const double none = std::nan("");
  // Units are numbered from 1, and the three loops must run in this order: Layout finds a unit by
  // the sizes of the layers before it.
  for (int i = 1; i <= state.NumInputs; ++i)
    units_.push_back({LayerId::Input, i, kernels::UnitKind::Keep, shown ? state.InputPatterns(pattern, i) : none,
                      none, none, {}});
  for (int h = 1; h <= state.NumHidden; ++h)
    units_.push_back({LayerId::Hidden, h, kernels::KindOf(state.HiddenUnits[h].UnitType),
                      shown ? view.HiddenActivity()[h] : none, shown ? view.HiddenNet()[h] : none,
                      state.HiddenUnits[h].Threshold, {}});
  for (int o = 1; o <= state.NumOutputs; ++o)
    units_.push_back({LayerId::Output, o, kernels::KindOf(state.OutputUnits[o].UnitType),
                      shown ? view.OutputActivity()[o] : none, shown ? view.OutputNet()[o] : none,
                      state.OutputUnits[o].Threshold, {}});

  // Every connection by its weight first; the full records only for those drawn.
  std::vector<Link>& links = links_;
  // clear keeps the memory, so a refresh of the same network fills the list without allocating.
  links.clear();
  auto add = [&links](LayerId from, LayerId to, const Matrix& m, int rows, int cols, bool direct) {
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) links.push_back({from, to, r, c, m(r, c), direct});
  };
  add(LayerId::Input, LayerId::Hidden, state.InputHiddenWeights, state.NumInputs, state.NumHidden, false);
  add(LayerId::Hidden, LayerId::Output, state.HiddenOutputWeights, state.NumHidden, state.NumOutputs, false);
  if (state.DirectConnections)
    add(LayerId::Input, LayerId::Output, state.InputOutputWeights, state.NumInputs, state.NumOutputs, true);
  // A NaN weight never becomes the largest, because std::max keeps its first argument when the
  // comparison is false.
  double largest = 0.0;
  for (const Link& l : links) largest = std::max(largest, std::abs(l.Weight));
  // With a largest weight of 4, a weight of -2 is 6 * 2 / 4 = 3 pixels wide. When all weights are
  // zero the widths are 0, which avoids a division by zero.
  auto widthOf = [largest](double weight) { return largest > 0 ? kWidestConnection * std::abs(weight) / largest : 0.0; };
  // Widest last, so that the strong connections are drawn over the weak ones; beyond the most
  // drawn, only the widest are kept, and of equally wide ones at the cut the later ones. Only the
  // kept ones are sorted (a large network has tens of thousands). A weight that is no number
  // (a diverged run) counts as the narrowest, so the order stays well defined.
  std::vector<Key>& keys = keys_;
  keys.resize(links.size());
  for (std::size_t i = 0; i < links.size(); ++i) {
    const double w = widthOf(links[i].Weight);
    keys[i] = {std::isnan(w) ? -1.0 : w, static_cast<std::uint32_t>(i)};
  }
  // The index breaks ties, so equal widths have one fixed order and the same weights give the same
  // picture each time.
  const auto narrower = [](const Key& a, const Key& b) {
    return a.Width < b.Width || (a.Width == b.Width && a.Index < b.Index);
  };
  if (keys.size() > static_cast<std::size_t>(kMostConnections)) {
    // With 5000 connections the cut is at position 2000: nth_element moves the 3000 widest behind
    // it, and the first 2000 are erased.
    const auto cut = keys.end() - kMostConnections;
    std::nth_element(keys.begin(), cut, keys.end(), narrower);
    keys.erase(keys.begin(), cut);
  }
  std::sort(keys.begin(), keys.end(), narrower);
  connections_.reserve(keys.size());
  for (const Key& key : keys) {
    const Link& l = links[key.Index];
    Connection k;
    k.FromLayer = l.From;
    k.ToLayer = l.To;
    k.From = l.FromUnit;
    k.To = l.ToUnit;
    k.Weight = l.Weight;
    k.Direct = l.Direct;
    k.Width = widthOf(l.Weight);
    k.Colour = WeightColour(l.Weight);
    connections_.push_back(k);
  }
  patternName_ = shown ? QStringLiteral("Activities for pattern %1").arg(pattern)
                       : QStringLiteral("No pattern to show activities for");
  update();
}

// Const because Render and ToolTipAt are; the places it writes are mutable and depend only on the
// last Refresh and on the size.
void NetworkDiagram::Layout(const QSize& size) const {
  if (laidOut_ == size) return;
  laidOut_ = size;
  // The margins keep the units clear of the headings that Render writes above them and the legend
  // it writes below.
  const double top = 34, bottom = size.height() - 44.0;
  const double height = std::max(bottom - top, 10.0);
  const bool hidden = sizes_[1] > 0;
  // Without a hidden layer the two outer columns move inward. Render repeats these fractions for
  // its headings, so the two must change together.
  const double columnX[3] = {size.width() * (hidden ? 0.12 : 0.2), size.width() * 0.5,
                             size.width() * (hidden ? 0.88 : 0.8)};
  std::vector<QPointF> centres[3];
  int index[3] = {0, 0, 0};
  for (Unit& u : units_) {
    const int l = static_cast<int>(u.Layer);
    const int n = sizes_[l];
    // The unit's position within its own layer, counted from 0.
    const int k = index[l]++;
    // Cells fill a nearly square block row by row: 65 units give 9 columns and (65 + 8) / 9 = 8
    // rows. The block takes at most a fifth of the width, but a cell is never smaller than one
    // pixel.
    if (n > kLargestDrawnLayer) {
      const int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
      const int rows = (n + cols - 1) / cols;
      const double cell = std::max(1.0, std::min(size.width() * 0.2 / cols, height / rows));
      const double left = columnX[l] - cell * cols / 2.0, upper = top + (height - cell * rows) / 2.0;
      u.Place = QRectF(left + (k % cols) * cell, upper + (k / cols) * cell, cell, cell);
    } else {
      // Units share the height evenly, each in the middle of its part. For 10 units in 400 pixels
      // the spacing is 40 and the radius 15.2; for 4 units it is 100, and the radius of 38 is cut
      // to 18.
      const double spacing = height / n;
      const double radius = std::clamp(spacing * 0.38, 2.0, 18.0);
      const QPointF centre(columnX[l], top + (k + 0.5) * spacing);
      u.Place = QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    }
  }
  // With 3 inputs and 2 hidden units, hidden unit 2 is at index 3 + 2 - 1 = 4.
  auto centreOf = [this](LayerId layer, int number) {
    int offset = 0;
    for (int l = 0; l < static_cast<int>(layer); ++l) offset += sizes_[l];
    return units_[static_cast<std::size_t>(offset + number - 1)].Place.center();
  };
  for (Connection& c : connections_) {
    c.Start = centreOf(c.FromLayer, c.From);
    c.End = centreOf(c.ToLayer, c.To);
    // Direct connections arc over the hidden column.
    c.Bend = (c.Start + c.End) / 2.0 - QPointF(0, height * 0.25);
  }
}

// Each unit drawn as a shape carries its number beside it (inputs on the left, the others on
// the right), so that "hidden unit 7" can be found; blocks of cells are numbered by their tool tip.
void NetworkDiagram::DrawUnitNumbers(QPainter& painter) const {
  painter.save();
  QFont small = painter.font();
  // pointSizeF is -1 for a font whose size was set in pixels; 7 points then serve instead.
  small.setPointSizeF(small.pointSizeF() > 0 ? small.pointSizeF() * 0.85 : 7.0);
  painter.setFont(small);
  painter.setPen(QColor(60, 60, 60));
  for (const Unit& u : units_) {
    // Units drawn less than 8 pixels high stand too close together for readable numbers.
    if (DrawnAsCells(u.Layer) || u.Place.height() < 8) continue;
    const QString number = QString::number(u.Number);
    if (u.Layer == LayerId::Input)
      painter.drawText(QRectF(u.Place.left() - 34, u.Place.top(), 30, u.Place.height()), Qt::AlignRight | Qt::AlignVCenter,
                       number);
    else
      painter.drawText(QRectF(u.Place.right() + 4, u.Place.top(), 30, u.Place.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       number);
  }
  painter.restore();
}

void NetworkDiagram::resizeEvent(QResizeEvent* event) {
  laidOut_ = QSize();
  ExploreView::resizeEvent(event);
}

void NetworkDiagram::Render(QPainter& painter, const QSize& size) const {
  if (!ready_) {
    DrawViewMessage(painter, size, NoNetworkText());
    return;
  }
  Layout(size);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Connections come before the units, so that the shapes cover the line ends that run to their
  // centres.
  for (const Connection& c : connections_) {
    // Qt draws a pen of width 0 one pixel wide at any scale, which would make a zero weight look
    // stronger than a weak one; hence the lower limit.
    QPen pen(c.Colour, std::max(c.Width, 0.3));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    if (c.Direct) {
      QPainterPath path(c.Start);
      path.quadTo(c.Bend, c.End);
      // drawPath also fills with the current brush, which would colour the area under the arc.
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(path);
    } else {
      painter.drawLine(c.Start, c.End);
    }
  }
  for (const Unit& u : units_) {
    const bool cells = DrawnAsCells(u.Layer);
    painter.setPen(cells ? QPen(Qt::NoPen) : QPen(Qt::black, 1.2));
    painter.setBrush(ActivityColour(u.Activity));
    if (cells || u.Layer == LayerId::Input) {
      painter.drawRect(u.Place);
    } else if (u.Kind == kernels::UnitKind::Value) {
      // Value units: a diamond, with the bell of the Gaussian inside.
      const QRectF r = u.Place;
      const QPointF pts[4] = {{r.center().x(), r.top()}, {r.right(), r.center().y()},
                              {r.center().x(), r.bottom()}, {r.left(), r.center().y()}};
      painter.drawPolygon(pts, 4);
      if (r.width() >= 14) {
        QPainterPath bell;
        // Thirteen points with t from -1 to 1. The curve is 1 at the middle and about 0.05 at the
        // ends, so the bell peaks 0.18 of the height above the centre and its feet lie about as
        // far below it.
        for (int s = 0; s <= 12; ++s) {
          const double t = -1.0 + s / 6.0;
          const QPointF p(r.center().x() + t * r.width() * 0.3,
                          r.center().y() + r.height() * 0.18 - std::exp(-3.0 * t * t) * r.height() * 0.36);
          if (s == 0) bell.moveTo(p); else bell.lineTo(p);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1.0));
        painter.drawPath(bell);
      }
    } else {
      // Sigmoid units (and units of no type yet): a circle.
      painter.drawEllipse(u.Place);
    }
  }
  DrawUnitNumbers(painter);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::black);
  QFont f = painter.font();
  f.setBold(true);
  painter.setFont(f);
  const bool hidden = sizes_[1] > 0;
  const double xs[3] = {size.width() * (hidden ? 0.12 : 0.2), size.width() * 0.5, size.width() * (hidden ? 0.88 : 0.8)};
  const char* names[3] = {"Inputs", "Hidden", "Outputs"};
  for (int l = 0; l < 3; ++l) {
    if (l == 1 && !hidden) continue;
    painter.drawText(QRectF(xs[l] - 70, 4, 140, 22), Qt::AlignCenter,
                     QStringLiteral("%1 (%2)").arg(QLatin1String(names[l])).arg(sizes_[l]));
  }
  f.setBold(false);
  painter.setFont(f);
  painter.drawText(QRectF(6, size.height() - 40, size.width() - 12, 38), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   patternName_ + QStringLiteral(".  Square: input unit; circle: sigmoid unit; diamond: value unit.  "
                                                 "Orange: positive weight or high activity; blue: negative or low; "
                                                 "grey: zero weight."));
}

QString NetworkDiagram::ToolTipAt(QPointF point) const {
  if (!ready_) return {};
  // The last Render may have been for another size, such as a saved picture, so the places are
  // brought back to the size on the screen.
  Layout(PictureSize());
  static const char* layerNames[3] = {"Input", "Hidden", "Output"};
  for (const Unit& u : units_) {
    // Units are tried before connections because they are painted over them. One pixel more on
    // each side makes small cells easier to hit.
    if (!u.Place.adjusted(-1, -1, 1, 1).contains(point)) continue;
    const QString name = QStringLiteral("%1 unit %2").arg(QLatin1String(layerNames[static_cast<int>(u.Layer)])).arg(u.Number);
    if (u.Layer == LayerId::Input)
      return std::isfinite(u.Activity) ? name + QStringLiteral("\nactivity %1").arg(ExploreNumber(u.Activity)) : name;
    const bool value = u.Kind == kernels::UnitKind::Value;
    QString text = name + (value ? QStringLiteral(" (value unit)")
                                 : u.Kind == kernels::UnitKind::IntDev ? QStringLiteral(" (sigmoid unit)")
                                                                       : QStringLiteral(" (no unit type yet)"));
    if (std::isfinite(u.Activity))
      text += QStringLiteral("\nactivity %1\nnet input %2").arg(ExploreNumber(u.Activity), ExploreNumber(u.NetInput));
    text += (value ? QStringLiteral("\nthreshold (mean) %1") : QStringLiteral("\nthreshold (bias) %1")).arg(ExploreNumber(u.Threshold));
    return text;
  }
  // From the back, so that where lines cross the widest one, painted last, answers.
  for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
    const Connection& c = *it;
    const double reach = std::max(3.0, c.Width / 2.0 + 1.0);
    double distance = 1e300;
    if (c.Direct) {
      // The arc is measured as 24 straight pieces, close enough for the reach allowed below.
      for (int s = 0; s < 24; ++s)
        distance = std::min(distance, DistanceToSegment(point, OnCurve(c, s / 24.0), OnCurve(c, (s + 1) / 24.0)));
    } else {
      distance = DistanceToSegment(point, c.Start, c.End);
    }
    if (distance <= reach)
      return QStringLiteral("Weight from %1 unit %2 to %3 unit %4: %5")
          .arg(QString::fromLatin1(layerNames[static_cast<int>(c.FromLayer)]).toLower())
          .arg(c.From)
          .arg(QString::fromLatin1(layerNames[static_cast<int>(c.ToLayer)]).toLower())
          .arg(c.To)
          .arg(ExploreNumber(c.Weight));
  }
  return {};
}


}  // namespace quorvel
