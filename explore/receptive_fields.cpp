/*
 * Draws each hidden unit's input weights as a small image in a grid, with tooltips and a CSV of
 * the same numbers. Refresh copies the weights and means out of the network, so painting, tooltips
 * and export work from weights_ and means_ and not from the live state. Drawn() tells whether the
 * image size matches the inputs and gates the images and tooltips. Layout picks the grid and
 * FieldRect places one unit in it; Render and ToolTipAt both rely on FieldRect, so they agree for
 * the same size. Units and inputs count from 1, the arrays from 0.
 */
#include "explore/receptive_fields.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "engine/kernels.h"
#include "explore/explore_export.h"

namespace quorvel {
namespace {
constexpr double kHeader = 26, kFooter = 44, kLabel = 14;
}

ReceptiveFields::ReceptiveFields(QWidget* parent) : ExploreView(parent) { setMouseTracking(true); }

// A recorded size such as "16 x 8" is taken only if its product equals the inputs, here 128.
// Otherwise a square is tried: 784 inputs give 28 x 28, while 10 round to a root of 3, and as 9 is
// not 10 the answer is 0 x 0, no suggestion. A number too large for toInt becomes 0 and is
// refused.
QSize ReceptiveFields::SuggestedSize(int inputs, const QString& recorded) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^\\s*(\\d+)\\s*[xX]\\s*(\\d+)\\s*$")).match(recorded);
  if (m.hasMatch()) {
    const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
    if (w > 0 && h > 0 && static_cast<long long>(w) * h == inputs) return {w, h};
  }
  const int root = static_cast<int>(std::lround(std::sqrt(static_cast<double>(std::max(inputs, 0)))));
  if (root >= 2 && root * root == inputs) return {root, root};
  return {0, 0};
}

void ReceptiveFields::Refresh(const NetworkState& s) {
  ready_ = NetworkFitsPatternSet(s) && s.NumHidden > 0;
  units_ = ready_ ? s.NumHidden : 0;
  inputs_ = ready_ ? s.NumInputs : 0;
  // One row of inputs_ values for each unit: with 4 inputs, unit 2 and input 3 sit at 1 * 4 + 2 =
  // 6.
  weights_.resize(static_cast<std::size_t>(units_) * static_cast<std::size_t>(inputs_));
  // NaN marks a unit without a mean; the isfinite tests elsewhere rely on it.
  means_.assign(static_cast<std::size_t>(units_), std::nan(""));
  largest_ = 0.0;
  for (int h = 1; h <= units_; ++h) {
    for (int i = 1; i <= inputs_; ++i) {
      const double w = s.InputHiddenWeights(i, h);
      weights_[static_cast<std::size_t>(h - 1) * static_cast<std::size_t>(inputs_) + static_cast<std::size_t>(i - 1)] = w;
      // An infinite weight would otherwise make the scale infinite and turn every finite weight
      // into 0 in the picture.
      if (std::isfinite(w)) largest_ = std::max(largest_, std::abs(w));
    }
    if (kernels::KindOf(s.HiddenUnits[static_cast<std::size_t>(h)].UnitType) == kernels::UnitKind::Value)
      means_[static_cast<std::size_t>(h - 1)] = s.HiddenUnits[static_cast<std::size_t>(h)].Threshold;
  }
  update();
}

void ReceptiveFields::SetImageSize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  update();
}

void ReceptiveFields::HoldScale(bool hold) {
  // Taken only when holding begins, so a repeated call with true keeps the first scale while
  // Refresh goes on updating largest_.
  if (hold && !held_) heldScale_ = largest_;
  held_ = hold;
  update();
}

double ReceptiveFields::Scale() const { return held_ ? heldScale_ : largest_; }

bool ReceptiveFields::Drawn() const {
  return ready_ && width_ > 0 && height_ > 0 && static_cast<long long>(width_) * height_ == inputs_;
}

// Tries each column count and keeps the one with the largest pixel. For 10 units of 28 x 28
// without means in 408 x 270, w is 400 and h 200: 5 columns and 2 rows give min(76, 82) / 28 =
// 2.71, better than 4 columns (1.74) or 6 (2.24). A tie keeps the fewer columns. Needs Drawn(),
// since the image sides are divisors.
ReceptiveFields::Grid ReceptiveFields::Layout(const QSize& size) const {
  Grid g;
  const double w = size.width() - 8, h = size.height() - kHeader - kFooter;
  const bool means = std::any_of(means_.begin(), means_.end(), [](double m) { return std::isfinite(m); });
  // The most columns whose cells, each an image with its label, are the largest that fit.
  double best = 0;
  for (int cols = 1; cols <= std::max(units_, 1); ++cols) {
    const int rows = (units_ + cols - 1) / cols;
    const double pixel = std::min((w / cols - 4) / width_, (h / rows - kLabel * (means ? 2 : 1) - 4) / height_);
    if (pixel > best) {
      best = pixel;
      g.Columns = cols;
      g.Rows = rows;
    }
  }
  g.Pixel = std::max(best, 0.05);
  g.Cell = std::max(g.Pixel * width_ + 4, 1.0);
  g.Left = 4 + (w - g.Cell * g.Columns) / 2;
  g.Top = kHeader;
  return g;
}

QRectF ReceptiveFields::FieldRect(int unit, const QSize& size) const {
  if (!Drawn() || unit < 1 || unit > units_) return {};
  const Grid g = Layout(size);
  const bool means = std::any_of(means_.begin(), means_.end(), [](double m) { return std::isfinite(m); });
  // Must match the row height Layout reckoned with, or the rows would overlap or run out of the
  // picture.
  const double cellHeight = g.Pixel * height_ + kLabel * (means ? 2 : 1) + 4;
  const int k = unit - 1;
  return QRectF(g.Left + (k % g.Columns) * g.Cell + 2, g.Top + (k / g.Columns) * cellHeight + kLabel, g.Pixel * width_,
                g.Pixel * height_);
}

void ReceptiveFields::Render(QPainter& painter, const QSize& size) const {
  if (!ready_) {
    DrawViewMessage(painter, size, units_ == 0 && inputs_ == 0 ? NoNetworkText() : QString());
    return;
  }
  if (!Drawn()) {
    DrawViewMessage(painter, size,
                    width_ > 0 && height_ > 0
                        ? QStringLiteral("An image of %1 x %2 has %3 pixels, but the network has %4 inputs: enter a width "
                                         "and height whose product is %4.")
                              .arg(width_)
                              .arg(height_)
                              .arg(static_cast<long long>(width_) * height_)
                              .arg(inputs_)
                        : QStringLiteral("Enter the image size of the %1 inputs as width x height (their product is %1) to "
                                         "see each hidden unit's weights as an image.")
                              .arg(inputs_));
    return;
  }
  const double scale = Scale();
  painter.setPen(Qt::black);
  painter.drawText(QRectF(6, 2, size.width() - 12, kHeader - 4), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Weights from the %1 x %2 inputs to each of the %3 hidden units; scale +-%4%5")
                       .arg(width_)
                       .arg(height_)
                       .arg(units_)
                       .arg(ExploreNumber(scale))
                       .arg(held_ ? QStringLiteral(" (held)") : QString()));
  QImage image(width_, height_, QImage::Format_RGB32);
  // Each input's weight is one sharp square, at any scale of the picture.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  for (int h = 1; h <= units_; ++h) {
    const double* w = weights_.data() + static_cast<std::size_t>(h - 1) * static_cast<std::size_t>(inputs_);
    for (int y = 0; y < height_; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < width_; ++x) {
        const double v = w[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
        // A scale of 0 would turn a zero weight into 0 / 0, so finite weights then count as 0,
        // while NaN and infinity go through as they are. Under a held scale the quotient can
        // exceed 1.
        line[x] = SignedPixel(scale > 0 ? v / scale : (std::isfinite(v) ? 0.0 : v));
      }
    }
    const QRectF place = FieldRect(h, size);
    painter.drawImage(place, image);
    painter.setPen(QColor(120, 120, 120));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(place);
    painter.setPen(Qt::black);
    const double mean = means_[static_cast<std::size_t>(h - 1)];
    painter.drawText(QRectF(place.left() - 2, place.top() - kLabel, place.width() + 4, kLabel), Qt::AlignCenter,
                     QString::number(h));
    if (std::isfinite(mean))
      painter.drawText(QRectF(place.left() - 10, place.bottom(), place.width() + 20, kLabel), Qt::AlignCenter,
                       QStringLiteral("mean %1").arg(QLocale().toString(mean, 'g', 3)));
  }
  DrawSignedLegend(painter, QRectF(6, size.height() - kFooter + 4, std::min(size.width() - 12, 360), 30), scale);
}

QString ReceptiveFields::ToolTipAt(QPointF point) const {
  for (int h = 1; h <= units_ && Drawn(); ++h) {
    const QRectF r = FieldRect(h, PictureSize());
    if (!r.contains(point)) continue;
    // contains() also accepts the right and bottom edges, where the quotient gives width_ or
    // height_; the clamp brings that back to the last pixel.
    const int x = std::clamp(static_cast<int>((point.x() - r.left()) / r.width() * width_), 0, width_ - 1);
    const int y = std::clamp(static_cast<int>((point.y() - r.top()) / r.height() * height_), 0, height_ - 1);
    // Inputs run row by row: with 28 columns, x = 2 and y = 1 is input 1 * 28 + 2 + 1 = 31.
    const int input = y * width_ + x + 1;
    QString text = QStringLiteral("Hidden unit %1, input %2 (column %3, row %4): weight %5")
                       .arg(h)
                       .arg(input)
                       .arg(x + 1)
                       .arg(y + 1)
                       .arg(ExploreNumber(weights_[static_cast<std::size_t>(h - 1) * static_cast<std::size_t>(inputs_) +
                                                   static_cast<std::size_t>(input - 1)]));
    const double mean = means_[static_cast<std::size_t>(h - 1)];
    if (std::isfinite(mean)) text += QStringLiteral("\nmean %1").arg(ExploreNumber(mean));
    return text;
  }
  return {};
}

QByteArray ReceptiveFields::NumbersCsv() const {
  QByteArray csv;
  // Without a matching image size Column and Row stay blank, which also keeps a zero width_ out of
  // the divisions. With 28 columns, input 31 gives column 30 % 28 + 1 = 3 and row 30 / 28 + 1 = 2,
  // as in the tooltip.
  const bool image = Drawn();
  AddCsvRow(csv, {QStringLiteral("Hidden unit"), QStringLiteral("Input"), QStringLiteral("Column"), QStringLiteral("Row"),
                  QStringLiteral("Weight"), QStringLiteral("Mean")});
  for (int h = 1; h <= units_; ++h) {
    const double mean = means_[static_cast<std::size_t>(h - 1)];
    for (int i = 1; i <= inputs_; ++i)
      AddCsvRow(csv, {QString::number(h), QString::number(i), image ? QString::number((i - 1) % width_ + 1) : QString(),
                      image ? QString::number((i - 1) / width_ + 1) : QString(),
                      CsvNumberText(weights_[static_cast<std::size_t>(h - 1) * static_cast<std::size_t>(inputs_) +
                                             static_cast<std::size_t>(i - 1)]),
                      std::isfinite(mean) ? CsvNumberText(mean) : QString()});
  }
  return csv;
}


}  // namespace quorvel
