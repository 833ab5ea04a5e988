/*
 * Draws three pictures of a neural network: its units and connections, one unit's activity over
 * two inputs, and the training error over epochs. Each view's Refresh copies what it needs into
 * members and asks for a repaint; Render later draws from those members alone, for the screen as
 * well as for Picture. The network and surface views set a ready flag in Refresh, and until it is
 * true Render shows a message instead. The error curve also gathers printouts between RunStarted
 * and RunEnded, and Points joins them to the copied history. The views share one colour scale, in
 * which grey stands for a value that is not finite.
 */
#include "pages/explore_views.h"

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
namespace {

constexpr QColor kLow(33, 102, 172);    // activity 0, negative weights
constexpr QColor kHigh(230, 97, 1);     // activity 1, positive weights
constexpr QColor kNoActivity(200, 200, 200);

// Formats in the user's default locale with at most six significant digits, so labels and tooltips
// show the same decimal sign.
QString Number(double value) { return QLocale().toString(value, 'g', 6); }

// Linear blend of two colours, t in [0, 1].
QColor Blend(QColor a, QColor b, double t) {
  // Works in floating point, so the rounding to colour channels comes once, at the end. With t = 0
  // the result is a, with t = 1 it is b.
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

void DrawMessage(QPainter& painter, const QSize& size, const QString& text) {
  painter.setPen(Qt::black);
  painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter | Qt::TextWordWrap, text);
}

const QString kNoNetwork = QStringLiteral("No network to show yet: load a pattern file and open the setup page.");

// Projects p onto the line through a and b, then clamps the projection to the segment. For a = (0,
// 0), b = (10, 0) and p = (3, 4), t is 0.3 and the distance 4; for p = (13, 4), t is 1.3, clamped
// to 1, and the distance to b is 5.
double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double length2 = QPointF::dotProduct(ab, ab);
  // A segment of no length would divide by zero; t = 0 makes the result the distance to a.
  double t = length2 > 0 ? QPointF::dotProduct(p - a, ab) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const QPointF nearest = a + t * ab;
  return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// A quadratic Bezier with Bend as its control point, the same curve that quadTo draws in Render,
// so hovering matches the picture. At t = 0.5 it is a quarter Start, half Bend and a quarter End.
QPointF OnCurve(const NetworkDiagram::Connection& c, double t) {
  return (1 - t) * (1 - t) * c.Start + 2 * (1 - t) * t * c.Bend + t * t * c.End;
}

}  // namespace

// Two blends that meet in white at 0.5. Activity 0.25 gives t = 0.5 in the lower half, midway
// between blue and white; 0.75 gives the midpoint of white and orange. Values outside 0 to 1 take
// the colour of the nearer end.
QColor ActivityColour(double activity) {
  if (!std::isfinite(activity)) return kNoActivity;
  const double a = std::clamp(activity, 0.0, 1.0);
  return a < 0.5 ? Blend(kLow, Qt::white, a * 2.0) : Blend(Qt::white, kHigh, (a - 0.5) * 2.0);
}

QRgb ActivityPixel(double activity) {
  // Built on the first call and kept. It has 1025 entries so that both ends have one, and 0.5
  // falls exactly on entry 512, which is white.
  static const std::vector<QRgb> table = [] {
    std::vector<QRgb> t(1025);
    for (int k = 0; k <= 1024; ++k) t[static_cast<std::size_t>(k)] = ActivityColour(k / 1024.0).rgb();
    return t;
  }();
  // Must come before the lookup: clamping does not remove a NaN, and rounding one gives no usable
  // index.
  if (!std::isfinite(activity)) return kNoActivity.rgb();
  return table[static_cast<std::size_t>(std::lround(std::clamp(activity, 0.0, 1.0) * 1024.0))];
}

// Zero counts as positive, and so does a NaN, since its comparison with 0 is false.
QColor WeightColour(double weight) { return weight < 0 ? kLow : kHigh; }

// ---------------------------------------------------------------------------------------------

ExploreView::ExploreView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(320, 240);
  // Promises Qt that paintEvent covers every pixel, so Qt does not erase the background first. The
  // white fill in paintEvent keeps that promise; without it old pixels could show through.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// A widget with no width or no height would give an image that cannot be painted on, so 800 by 600
// stands in for it.
QSize ExploreView::PictureSize() const { return size().isEmpty() ? QSize(800, 600) : size(); }

QImage ExploreView::Picture() const {
  QImage image(PictureSize(), QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, and Render draws no background of its own.
  image.fill(Qt::white);
  QPainter painter(&image);
  Render(painter, image.size());
  return image;
}

void ExploreView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  Render(painter, size());
}

// ---------------------------------------------------------------------------------------------

NetworkDiagram::NetworkDiagram(QWidget* parent) : ExploreView(parent) { setMouseTracking(true); }

// Relies on the order of LayerId: Input is 0, Hidden 1 and Output 2, the order in which Refresh
// fills sizes_.
int NetworkDiagram::LayerSize(LayerId layer) const { return sizes_[static_cast<int>(layer)]; }

// A layer of 64 units is still drawn as single shapes; one of 65 becomes a block.
bool NetworkDiagram::DrawnAsCells(LayerId layer) const { return LayerSize(layer) > kLargestDrawnLayer; }

// Rebuilds units_ and connections_ from the state. Units go in as inputs, then hidden, then
// outputs, each by number from 1; Layout finds a unit by that order, so it must not change.
void NetworkDiagram::Refresh(const NetworkState& state, NetworkView& view, int pattern) {
  units_.clear();
  connections_.clear();
  // A default QSize is invalid and equals no picture size, so the next Layout computes places for
  // the new units even if the size has not changed.
  laidOut_ = QSize();
  ready_ = view.Prepare(state);
  if (!ready_) {
    update();
    return;
  }
  sizes_[0] = state.NumInputs;
  sizes_[1] = state.NumHidden;
  sizes_[2] = state.NumOutputs;
  // Presents the pattern before any activity or net input is read from the view below. When it
  // reports false, those values are not read at all.
  const bool shown = view.PresentPattern(state, pattern);
  pattern_ = shown ? pattern : 0;
  // NaN marks a value that does not exist: ActivityColour paints it grey and ToolTipAt leaves the
  // activity out.
  const double none = std::nan("");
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
  links.clear();
  // Rows are the sending units and columns the receiving ones, both counted from 1, so r and c
  // serve directly as unit numbers.
  auto add = [&links](LayerId from, LayerId to, const Matrix& m, int rows, int cols, bool direct) {
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) links.push_back({from, to, r, c, m(r, c), direct});
  };
  add(LayerId::Input, LayerId::Hidden, state.InputHiddenWeights, state.NumInputs, state.NumHidden, false);
  add(LayerId::Hidden, LayerId::Output, state.HiddenOutputWeights, state.NumHidden, state.NumOutputs, false);
  if (state.DirectConnections)
    add(LayerId::Input, LayerId::Output, state.InputOutputWeights, state.NumInputs, state.NumOutputs, true);
  double largest = 0.0;
  // std::max keeps its first argument when the second is NaN, so weights that are no numbers do
  // not disturb the largest.
  for (const Link& l : links) largest = std::max(largest, std::abs(l.Weight));
  // With a largest |w| of 4, a weight of -2 is 6 * 2 / 4 = 3 pixels wide. When every weight is 0
  // the widths are 0 rather than 0 / 0.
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
  // The index settles ties, so no two keys are equal and the unstable nth_element and sort give
  // the same order on every refresh.
  const auto narrower = [](const Key& a, const Key& b) {
    return a.Width < b.Width || (a.Width == b.Width && a.Index < b.Index);
  };
  if (keys.size() > static_cast<std::size_t>(kMostConnections)) {
    // nth_element leaves the widest kMostConnections keys from the cut onwards, in no particular
    // order. With 5000 keys the cut is at 2000 and the first 2000 are erased; the sort below then
    // puts the other 3000 in order.
    const auto cut = keys.end() - kMostConnections;
    std::nth_element(keys.begin(), cut, keys.end(), narrower);
    keys.erase(keys.begin(), cut);
  }
  std::sort(keys.begin(), keys.end(), narrower);
  connections_.reserve(keys.size());
  for (const Key& key : keys) {
    // Index still points into links, which has stayed in its first order; only the keys were
    // moved.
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

// Sets the places of units and connections for one size and remembers that size, so repeated calls
// cost nothing. It is const because Render and ToolTipAt call it; the members it changes are
// mutable.
void NetworkDiagram::Layout(const QSize& size) const {
  if (laidOut_ == size) return;
  laidOut_ = size;
  // Leaves room above for the column headings and below for the caption that Render draws.
  const double top = 34, bottom = size.height() - 44.0;
  const double height = std::max(bottom - top, 10.0);
  const bool hidden = sizes_[1] > 0;
  // Without hidden units the two outer columns move inwards. Render works out the same fractions
  // for its headings, so the two must change together.
  const double columnX[3] = {size.width() * (hidden ? 0.12 : 0.2), size.width() * 0.5,
                             size.width() * (hidden ? 0.88 : 0.8)};
  std::vector<QPointF> centres[3];
  int index[3] = {0, 0, 0};
  for (Unit& u : units_) {
    const int l = static_cast<int>(u.Layer);
    const int n = sizes_[l];
    // The unit's position in its own layer, from 0. Each layer has its own counter, as units_
    // holds the layers one after another.
    const int k = index[l]++;
    if (n > kLargestDrawnLayer) {
      // The nearest to a square block that holds n cells: 70 units give 9 columns and (70 + 8) / 9
      // = 8 rows, room for 72. The thirteenth unit has k = 12 and falls in row 1, column 3,
      // counted from 0.
      const int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
      const int rows = (n + cols - 1) / cols;
      // The cell is square, limited by a fifth of the picture's width or by the height, whichever
      // is tighter, but at least one pixel.
      const double cell = std::max(1.0, std::min(size.width() * 0.2 / cols, height / rows));
      const double left = columnX[l] - cell * cols / 2.0, upper = top + (height - cell * rows) / 2.0;
      u.Place = QRectF(left + (k % cols) * cell, upper + (k / cols) * cell, cell, cell);
    } else {
      // No division by zero here: an empty layer has no unit in this loop. Four units in a height
      // of 322 are 80.5 apart, and their radius of 30.6 is cut to 18.
      const double spacing = height / n;
      const double radius = std::clamp(spacing * 0.38, 2.0, 18.0);
      const QPointF centre(columnX[l], top + (k + 0.5) * spacing);
      u.Place = QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    }
  }
  // Finds a unit by skipping the layers before its own. With 3 inputs, 4 hidden and 2 outputs,
  // output unit 2 is at 7 + 2 - 1 = 8. The places must already be set, so the loop over units
  // comes first.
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

void NetworkDiagram::resizeEvent(QResizeEvent* event) {
  laidOut_ = QSize();
  ExploreView::resizeEvent(event);
}

// Connections are drawn before units because they run from centre to centre; the unit shapes then
// cover their ends.
void NetworkDiagram::Render(QPainter& painter, const QSize& size) const {
  if (!ready_) {
    DrawMessage(painter, size, kNoNetwork);
    return;
  }
  Layout(size);
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const Connection& c : connections_) {
    // Qt draws a pen of width 0 one pixel wide, so without the lower limit a zero weight would
    // look stronger than a weak one.
    QPen pen(c.Colour, std::max(c.Width, 0.3));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    if (c.Direct) {
      QPainterPath path(c.Start);
      path.quadTo(c.Bend, c.End);
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(path);
    } else {
      painter.drawLine(c.Start, c.End);
    }
  }
  for (const Unit& u : units_) {
    const bool cells = DrawnAsCells(u.Layer);
    // Cells have no outline, as a black line around each would hide the colours of small ones.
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
      // Smaller diamonds stay without the bell, which would have too few pixels to be read.
      if (r.width() >= 14) {
        QPainterPath bell;
        for (int s = 0; s <= 12; ++s) {
          // Thirteen points from -1 to 1. The peak at t = 0 lies 0.18 of the height above the
          // centre; the ends, where exp(-3) is about 0.05, lie about 0.16 below it.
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
                   patternName_ + QStringLiteral(".  Circle: sigmoid unit; diamond: value unit.  Orange: positive "
                                                 "weight or high activity; blue: negative or low."));
}

// Looks through units first, since they are drawn over the connections. A unit is hit anywhere in
// its bounding rectangle, widened by a pixel, so the corners around a circle count too.
QString NetworkDiagram::ToolTipAt(QPointF point) const {
  if (!ready_) return {};
  // Render may last have laid out for another size, such as that of a printed page; the places
  // must fit the view before the point is compared with them.
  Layout(PictureSize());
  static const char* layerNames[3] = {"Input", "Hidden", "Output"};
  for (const Unit& u : units_) {
    if (!u.Place.adjusted(-1, -1, 1, 1).contains(point)) continue;
    const QString name = QStringLiteral("%1 unit %2").arg(QLatin1String(layerNames[static_cast<int>(u.Layer)])).arg(u.Number);
    if (u.Layer == LayerId::Input)
      return std::isfinite(u.Activity) ? name + QStringLiteral("\nactivity %1").arg(Number(u.Activity)) : name;
    const bool value = u.Kind == kernels::UnitKind::Value;
    QString text = name + (value ? QStringLiteral(" (value unit)")
                                 : u.Kind == kernels::UnitKind::IntDev ? QStringLiteral(" (sigmoid unit)")
                                                                       : QStringLiteral(" (no unit type yet)"));
    if (std::isfinite(u.Activity))
      text += QStringLiteral("\nactivity %1\nnet input %2").arg(Number(u.Activity), Number(u.NetInput));
    text += (value ? QStringLiteral("\nthreshold (mean) %1") : QStringLiteral("\nthreshold (bias) %1")).arg(Number(u.Threshold));
    return text;
  }
  // Backwards, because the widest connections are last and drawn on top: where several cross, the
  // tooltip names the one seen.
  for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
    const Connection& c = *it;
    // Thin lines can be hit within 3 pixels. The widest, at 6 pixels, reach 6 / 2 + 1 = 4.
    const double reach = std::max(3.0, c.Width / 2.0 + 1.0);
    double distance = 1e300;
    if (c.Direct) {
      // Measures the distance to 24 straight pieces of the curve.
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
          .arg(Number(c.Weight));
  }
  return {};
}

bool NetworkDiagram::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty()) {
      // Removes a tip still showing from the last place hovered over.
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
  }
  return ExploreView::event(event);
}

// ---------------------------------------------------------------------------------------------

DecisionSurface::DecisionSurface(QWidget* parent) : ExploreView(parent) {}

void DecisionSurface::Refresh(const NetworkState& state, NetworkView& view, Layer layer, int unit, int xInput,
                              int yInput, int heldPattern) {
  // Cleared first, so that each early return below leaves the view showing its message instead of
  // an old surface.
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
  // Counted from 1 like the inputs, so element 0 is unused. The zeros stay in place when there is
  // no held pattern.
  r.HeldInputs.assign(static_cast<std::size_t>(state.NumInputs) + 1, 0.0);
  const bool held = heldPattern >= 1 && heldPattern <= state.NumPatterns;
  if (held)
    for (int i = 1; i <= state.NumInputs; ++i) r.HeldInputs[static_cast<std::size_t>(i)] = state.InputPatterns(heldPattern, i);
  auto range = [&state](int input, double& low, double& high) {
    const InputRange span = input >= 1 && input <= state.NumInputs ? PatternInputRange(state, input) : InputRange{};
    low = span.Min;
    high = span.Max;
    // An input with the same value in every pattern has no span, and PixelFor divides by it. A
    // constant 2 becomes 1.5 to 2.5, and with the margin 1.4 to 2.6; an input from 0 to 1 is shown
    // from -0.1 to 1.1.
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
    // RGB32 stores one 32-bit QRgb per pixel, which allows writing whole lines directly.
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(row));
    // Cells are stored row by row: cell 130 is row 1, column 2. Row 0 becomes the top line of the
    // image, the edge where PixelFor puts YMax.
    for (int col = 0; col < kCells; ++col) line[col] = ActivityPixel(cells_[static_cast<std::size_t>(row * kCells + col)]);
  }
  // Targets exist for outputs only, so for a hidden unit the dots show the targets of output 1.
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

// The margins hold the axis labels on the left, the title above and the legend on the right, whose
// numbers end 84 pixels past the area. A small picture still gets an area of 10 by 10.
QRectF DecisionSurface::PlotArea(const QSize& size) const {
  const double left = 56, top = 30, right = size.width() - 90.0, bottom = size.height() - 44.0;
  return QRectF(left, top, std::max(right - left, 10.0), std::max(bottom - top, 10.0));
}

// Uses the ranges of the last Refresh. Pixel rows grow downwards, so y is measured from YMax. In a
// picture 800 wide with x from -0.1 to 1.1, x = 0.5 falls at 56 + 0.5 * 654 = 383.
QPointF DecisionSurface::PixelFor(const QSize& size, double x, double y) const {
  const QRectF a = PlotArea(size);
  const SurfaceRequest& r = request_;
  return {a.left() + (x - r.XMin) / (r.XMax - r.XMin) * a.width(), a.top() + (r.YMax - y) / (r.YMax - r.YMin) * a.height()};
}

void DecisionSurface::Render(QPainter& painter, const QSize& size) const {
  if (!ready_) {
    DrawMessage(painter, size, kNoNetwork);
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
  painter.drawText(QRectF(area.left() - 30, area.bottom() + 2, 60, 18), Qt::AlignCenter, Number(r.XMin));
  painter.drawText(QRectF(area.right() - 80, area.bottom() + 2, 80, 18), Qt::AlignRight | Qt::AlignVCenter, Number(r.XMax));
  painter.drawText(QRectF(area.left(), area.bottom() + 20, area.width(), 20), Qt::AlignCenter, xLabel_);
  painter.drawText(QRectF(0, area.top() - 8, area.left() - 4, 18), Qt::AlignRight | Qt::AlignVCenter, Number(r.YMax));
  painter.drawText(QRectF(0, area.bottom() - 10, area.left() - 4, 18), Qt::AlignRight | Qt::AlignVCenter, Number(r.YMin));
  painter.save();
  painter.translate(14, area.center().y());
  // After the turn the text runs up the picture, so the rectangle's width is the area's height.
  // The save and restore around it keep the turn from the legend.
  painter.rotate(-90);
  painter.drawText(QRectF(-area.height() / 2, -10, area.height(), 20), Qt::AlignCenter, yLabel_);
  painter.restore();
  // Legend: the colour of each activity from 0 (bottom) to 1 (top).
  const QRectF bar(area.right() + 22, area.top(), 18, area.height());
  QImage scale(1, 256, QImage::Format_RGB32);
  // Row 0 of an image is its top, so s is counted from the bottom to put activity 1 at the top.
  for (int s = 0; s < 256; ++s) scale.setPixel(0, 255 - s, ActivityColour(s / 255.0).rgb());
  painter.drawImage(bar, scale);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(bar);
  painter.drawText(QRectF(bar.right() + 4, bar.top() - 8, 40, 18), Qt::AlignLeft | Qt::AlignVCenter, Number(1.0));
  painter.drawText(QRectF(bar.right() + 4, bar.center().y() - 9, 40, 18), Qt::AlignLeft | Qt::AlignVCenter, Number(0.5));
  painter.drawText(QRectF(bar.right() + 4, bar.bottom() - 10, 40, 18), Qt::AlignLeft | Qt::AlignVCenter, Number(0.0));
  painter.drawText(QRectF(bar.left() - 20, bar.bottom() + 2, 80, 36), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("activity;\ndots: target"));
}

// ---------------------------------------------------------------------------------------------

ErrorCurve::ErrorCurve(QWidget* parent) : ExploreView(parent) {}

// Call RunEnded before the Refresh that is to show a run's end: while running_ is true the note
// and the stop epoch stay as RunStarted left them.
void ErrorCurve::Refresh(const NetworkState& state) {
  const int count = std::clamp<int>(state.SSEHistoryCount, 0, kMaxHistory);
  // The history counts from 1, so element 0 is skipped. The clamp keeps the count within 0 to
  // kMaxHistory.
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
      // The first cause that holds gives the note: a run that diverged at the maximum epoch is
      // reported as diverged, and the user's stop counts only when neither limit explains the end.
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

// Drops the live points of the run before and goes back to taking every printout. Asks for no
// repaint.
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
  // Takes one printout in every liveStride_. The counter starts again at each one taken.
  if (++liveSkipped_ < liveStride_) return;
  liveSkipped_ = 0;
  if (static_cast<int>(live_.size()) >= kMostLivePoints) {
    // Keep every other point and take only every other printout from now on.
    std::size_t kept = 0;
    // Keeps the odd positions, so the newest point survives: 20000 points become 10000, ending
    // with the one from position 19999.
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

// Joins the three sources without repeating an epoch: live points must lie past the history, and
// the last epoch past both.
std::vector<SSEEntry> ErrorCurve::Points() const {
  std::vector<SSEEntry> points = history_;
  // Below any real epoch, so a live point at epoch 0 is kept when there is no history.
  const double last = points.empty() ? -1.0 : points.back().Epoch;
  for (const SSEEntry& e : live_)
    if (e.Epoch > last) points.push_back(e);
  if (last_ && (points.empty() || last_->Epoch > points.back().Epoch)) points.push_back(*last_);
  return points;
}

namespace {

// The tick spacing for about `raw` per tick: the next of 1, 2 or 5 times a power of ten.
double RoundStep(double raw) {
  // Needs a raw value above 0, which both calls ensure. For 30 the power is 10 and the result 50;
  // for 0.7 the power is 0.1 and the result 1.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  return raw <= power ? power : raw <= 2 * power ? 2 * power : raw <= 5 * power ? 5 * power : 10 * power;
}

}  // namespace

void ErrorCurve::Render(QPainter& painter, const QSize& size) const {
  // A diverged run's errors are no numbers from some epoch on: the curve ends where they begin.
  std::vector<SSEEntry> points = Points();
  std::erase_if(points, [](const SSEEntry& e) { return !std::isfinite(e.SSE); });
  if (points.empty()) {
    DrawMessage(painter, size, QStringLiteral("No training yet: the curve appears with the first run."));
    return;
  }
  const QRectF area(78, 30, std::max(size.width() - 100.0, 10.0), std::max(size.height() - 76.0, 10.0));
  // A minPositive of 0 means that no positive error has been found yet. Starting maxEpoch at 1
  // keeps xOf from dividing by zero.
  double maxEpoch = 1.0, maxSSE = 0.0, minPositive = 0.0;
  for (const SSEEntry& e : points) {
    maxEpoch = std::max(maxEpoch, e.Epoch);
    maxSSE = std::max(maxSSE, e.SSE);
    if (e.SSE > 0 && (minPositive == 0.0 || e.SSE < minPositive)) minPositive = e.SSE;
  }
  // The run may have stopped after the last finite error; widening the axis keeps the stop line
  // inside the plot.
  if (stopEpoch_) maxEpoch = std::max(maxEpoch, *stopEpoch_);
  // Zero has no logarithm, so without a positive error the linear scale is used even when the
  // logarithmic one is chosen.
  const bool logScale = logarithmic_ && minPositive > 0;
  // A linear scale ends at a round number: 1, 2 or 5 times a power of ten per tick.
  double low = 0.0, high = 1.0, step = 0.2;
  if (maxSSE > 0) {
    step = RoundStep(maxSSE / 5.0);
    // For a largest error of 7 the step is 2 and the top 8. The small subtraction keeps a quotient
    // that rounding left just above a whole number from adding an empty interval.
    high = step * std::ceil(maxSSE / step - 1e-9);
  }
  if (logScale) {
    // Whole powers of ten around the data: errors from 0.03 to 45 give -2 to 2, four intervals
    // labelled 0.01 to 100. Errors that all equal 100 would give no height, so the top is raised
    // by one.
    low = std::floor(std::log10(minPositive));
    high = std::ceil(std::log10(std::max(maxSSE, minPositive)));
    if (high <= low) high = low + 1;
  }
  auto yOf = [&](double sse) {
    // On the logarithmic scale an error of 0 is drawn at the height of the smallest positive one.
    const double v = logScale ? std::log10(std::max(sse, minPositive)) : sse;
    return area.bottom() - (v - low) / (high - low) * area.height();
  };
  auto xOf = [&](double epoch) { return area.left() + epoch / maxEpoch * area.width(); };
  painter.setPen(QPen(QColor(220, 220, 220), 1));
  // Five intervals of 0.2 fit the scale from 0 to 1 that remains when all errors are 0.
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
    painter.drawText(QRectF(0, y - 9, area.left() - 6, 18), Qt::AlignRight | Qt::AlignVCenter, Number(v));
  }
  // Epoch ticks at round numbers too (at most five intervals, whole epochs), so a run of 150
  // epochs reads 0, 50, 100, 150 rather than 0, 38, 75, 113, 150.
  const double epochStep = RoundStep(std::max(maxEpoch / 5.0, 1.0));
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
  // Thinning gives up to four points per column, so it starts only when there are more than two
  // points per column.
  if (points.size() <= static_cast<std::size_t>(2 * area.width())) {
    for (const SSEEntry& e : points) line << QPointF(xOf(e.Epoch), yOf(e.SSE));
  } else {
    // A column of -1 means that none has begun, so the first flush adds nothing.
    int column = -1;
    QPointF first, top, bottom, last;
    auto flush = [&] {
      if (column < 0) return;
      line << first;
      // Highest and lowest go in by their x, so the line does not run backwards within the column.
      // Pixel y grows downwards, so the highest point has the smallest y.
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
    // The loop flushes a column only when the next one begins, so the last column is added here.
    flush();
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (painter.paintEngine() != nullptr && painter.paintEngine()->type() == QPaintEngine::Raster) {
    // On screen and in PNG: two hairlines half a pixel apart look like the 2-pixel line and
    // take a fifteenth of its time, since the raster engine strokes any wider antialiased line
    // through its general path stroker (about 7 ms for a long run's curve, at every live redraw).
    painter.setPen(QPen(kLow, 1));
    painter.drawPolyline(line);
    painter.translate(0.5, 0.5);
    painter.drawPolyline(line);
    // Undoes the shift, so that the dots, stop line and note below are not drawn half a pixel off.
    painter.translate(-0.5, -0.5);
  } else {
    painter.setPen(QPen(kLow, 2));  // SVG and print keep the line as one stroke
    painter.drawPolyline(line);
  }
  if (points.size() <= 200) {
    painter.setBrush(kLow);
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
