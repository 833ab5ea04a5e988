/*
 * Turns activities, weights and targets into colours, draws the legends and messages that go with
 * them, and gives the picture widgets their shared behaviour. The scales build on one another: the
 * pixel table samples ActivityColour, and the signed scale maps onto that table. Painting on
 * screen and into an image both pass through RenderPicture, which chooses between the derived
 * view's Render and a stored message. That message is the only state the base class adds, and a
 * view counts as cleared while it is not empty.
 */
#include "explore/explore_view.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace quorvel {

QString ExploreNumber(double value) { return QLocale().toString(value, 'g', 6); }

QColor Blend(QColor a, QColor b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

void DrawViewMessage(QPainter& painter, const QSize& size, const QString& text) {
  painter.setPen(Qt::black);
  painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter | Qt::TextWordWrap, text);
}

QString NoNetworkText() {
  return QStringLiteral("No network to show yet: load a pattern file and open the setup page.");
}

// Needs raw > 0, since it takes a logarithm. For raw = 30 the power is 10; 30 is above 10 and 20
// but not above 50, so the step is 50. For raw = 70 it is 100.
double RoundTickStep(double raw) {
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  return raw <= power ? power : raw <= 2 * power ? 2 * power : raw <= 5 * power ? 5 * power : 10 * power;
}

QColor ActivityColour(double activity) {
  // Tested before the clamp, which would pass NaN through and turn an infinity into an end colour.
  if (!std::isfinite(activity)) return kExploreNoActivity;
  const double a = std::clamp(activity, 0.0, 1.0);
  return a < 0.5 ? Blend(kExploreLow, Qt::white, a * 2.0) : Blend(Qt::white, kExploreHigh, (a - 0.5) * 2.0);
}

QRgb ActivityPixel(double activity) {
  // Built once, on the first call. It has 1025 entries so that both ends have a slot and 0.5 falls
  // exactly on slot 512, white.
  static const std::vector<QRgb> table = [] {
    std::vector<QRgb> t(1025);
    for (int k = 0; k <= 1024; ++k) t[static_cast<std::size_t>(k)] = ActivityColour(k / 1024.0).rgb();
    return t;
  }();
  // A NaN must not reach lround, whose result would then be no valid index.
  if (!std::isfinite(activity)) return kExploreNoActivity.rgb();
  return table[static_cast<std::size_t>(std::lround(std::clamp(activity, 0.0, 1.0) * 1024.0))];
}

QColor WeightColour(double weight) {
  if (weight == 0.0 || !std::isfinite(weight)) return kExploreNoActivity;  // neither sign: neutral
  return weight < 0 ? kExploreLow : kExploreHigh;
}

QColor ClassColour(int index) {
  static const QColor colours[10] = {{31, 119, 180}, {255, 127, 14}, {44, 160, 44},  {214, 39, 40},  {148, 103, 189},
                                     {140, 86, 75},  {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {23, 190, 207}};
  // The second modulo keeps negative indexes inside the table: -1 gives 9. Index 10 starts again
  // at the first colour.
  return colours[((index % 10) + 10) % 10];
}

QRgb SignedPixel(double value) {
  if (!std::isfinite(value)) return kExploreNoActivity.rgb();
  // Maps -1..1 onto 0..1: -0.5 becomes 0.25, halfway from blue to white.
  return ActivityPixel((std::clamp(value, -1.0, 1.0) + 1.0) / 2.0);
}

void DrawSignedLegend(QPainter& painter, const QRectF& rect, double largest) {
  QImage bar(256, 1, QImage::Format_RGB32);
  // Pixel 0 gives -1 and pixel 255 gives +1, so both end colours are in the bar.
  for (int k = 0; k < 256; ++k) bar.setPixel(k, 0, SignedPixel(k / 127.5 - 1.0));
  // Measured on the negative label, which has the extra minus sign, and kept free on both sides so
  // that the strip's middle stays the place of 0.
  const double room = QFontMetricsF(painter.font()).horizontalAdvance(ExploreNumber(-largest)) + 6;
  const QRectF strip(rect.left() + room, rect.top(), std::max(rect.width() - 2 * room, 20.0), rect.height() * 0.5);
  painter.drawImage(strip, bar);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(strip);
  const QRectF labels(rect.left(), strip.bottom(), rect.width(), rect.height() - strip.height());
  painter.drawText(QRectF(rect.left(), rect.top(), room - 3, strip.height()), Qt::AlignRight | Qt::AlignVCenter,
                   ExploreNumber(-largest));
  painter.drawText(QRectF(strip.right() + 3, rect.top(), room, strip.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   ExploreNumber(largest));
  painter.drawText(QRectF(strip.left(), labels.top(), strip.width(), labels.height()), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("0"));
}

void DrawColourLegend(QPainter& painter, double x, double y, double right, const TargetColours& colours) {
  const QFontMetricsF metrics(painter.font());
  painter.setPen(Qt::black);
  for (int k = 0; k < colours.Names.size(); ++k) {
    // The 22 pixels are 13 for the colour square and its gap, and 9 before the next entry.
    const double w = metrics.horizontalAdvance(colours.Names[k]) + 22;
    if (x + w > right) break;
    painter.fillRect(QRectF(x, y + 3, 10, 10), colours.Colours[static_cast<std::size_t>(k)]);
    painter.drawText(QRectF(x + 13, y, w, 16), Qt::AlignLeft | Qt::AlignVCenter, colours.Names[k]);
    x += w;
  }
}

TargetColours ColoursByTarget(const NetworkState& s) {
  TargetColours out;
  // Grey is the starting colour, so the early return below leaves every pattern grey and the
  // legend empty.
  out.ByPattern.assign(static_cast<std::size_t>(std::max(s.NumPatterns, 0)) + 1, kExploreNoActivity);
  const Matrix& t = s.TargetPatterns;
  if (s.NumPatterns <= 0 || s.NumOutputs <= 0 || t.LastRow() < s.NumPatterns || t.LastCol() < s.NumOutputs) return out;
  // One-of-N: every target vector has one 1 and zeros elsewhere.
  bool oneOfN = s.NumOutputs >= 2;
  std::vector<int> classOf(out.ByPattern.size(), 0);
  // Stops after the first pattern that breaks the rule; classOf is read only if none did. Targets
  // 0 1 0 give class 2, while 0 1 1 counts two ones and ends the one-of-N reading.
  for (int p = 1; p <= s.NumPatterns && oneOfN; ++p) {
    int ones = 0;
    for (int o = 1; o <= s.NumOutputs; ++o) {
      if (t(p, o) == 1.0) {
        ++ones;
        classOf[static_cast<std::size_t>(p)] = o;
      } else if (t(p, o) != 0.0) {
        oneOfN = false;
      }
    }
    if (ones != 1) oneOfN = false;
  }
  if (oneOfN) {
    for (int o = 1; o <= s.NumOutputs; ++o) {
      out.Names << QStringLiteral("class %1").arg(o);
      out.Colours.push_back(ClassColour(o - 1));
    }
    for (int p = 1; p <= s.NumPatterns; ++p)
      out.ByPattern[static_cast<std::size_t>(p)] = ClassColour(classOf[static_cast<std::size_t>(p)] - 1);
    return out;
  }
  // A single output is coloured by value, so a target of 0.5 is white, between the two legend
  // ends.
  if (s.NumOutputs == 1) {
    for (int p = 1; p <= s.NumPatterns; ++p) out.ByPattern[static_cast<std::size_t>(p)] = ActivityColour(t(p, 1));
    out.Names << QStringLiteral("target 0") << QStringLiteral("target 1");
    out.Colours = {ActivityColour(0.0), ActivityColour(1.0)};
    return out;
  }
  // A few distinct target vectors: one colour each, in the order they first appear.
  std::vector<std::vector<double>> seen;
  for (int p = 1; p <= s.NumPatterns; ++p) {
    std::vector<double> v;
    for (int o = 1; o <= s.NumOutputs; ++o) v.push_back(t(p, o));
    // Vectors match only when every value is exactly equal. The position in `seen` picks the
    // colour here and in the legend below, which keeps the two in step.
    auto it = std::find(seen.begin(), seen.end(), v);
    if (it == seen.end()) {
      if (seen.size() == 10) return out;
      seen.push_back(v);
      it = seen.end() - 1;
    }
    out.ByPattern[static_cast<std::size_t>(p)] = ClassColour(static_cast<int>(it - seen.begin()));
  }
  for (std::size_t k = 0; k < seen.size(); ++k) {
    QStringList parts;
    for (double x : seen[k]) parts << ExploreNumber(x);
    out.Names << QStringLiteral("target %1").arg(parts.join(QLatin1Char(' ')));
    out.Colours.push_back(ClassColour(static_cast<int>(k)));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

ExploreView::ExploreView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(320, 240);
  // Qt then skips erasing the background, so paintEvent has to cover the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The fallback keeps a view without an area from yielding an empty image, on which nothing can be
// painted.
QSize ExploreView::PictureSize() const { return size().isEmpty() ? QSize(800, 600) : size(); }

QImage ExploreView::Picture() const {
  QImage image(PictureSize(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  RenderPicture(painter, image.size());
  return image;
}

QString ExploreView::ToolTipAt(QPointF) const { return {}; }

bool ExploreView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty()) {
      // Takes down a tip left from the spot the mouse was over before.
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
  }
  return QWidget::event(event);
}

void ExploreView::RenderPicture(QPainter& painter, const QSize& size) const {
  if (Cleared()) DrawViewMessage(painter, size, clearedMessage_);
  else Render(painter, size);
}

// The message must not be empty, or the view would still count as showing its picture.
void ExploreView::ClearWith(const QString& message) {
  clearedMessage_ = message;
  update();
}

void ExploreView::Uncleared() {
  // Spares a repaint when the view was not cleared, so callers may call this freely.
  if (clearedMessage_.isEmpty()) return;
  clearedMessage_.clear();
  update();
}

void ExploreView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  RenderPicture(painter, size());
}

}  // namespace quorvel
