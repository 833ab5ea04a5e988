#include "explore/explore_view.h"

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

double RoundTickStep(double raw) {
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  return raw <= power ? power : raw <= 2 * power ? 2 * power : raw <= 5 * power ? 5 * power : 10 * power;
}

QColor ActivityColour(double activity) {
  if (!std::isfinite(activity)) return kExploreNoActivity;
  const double a = std::clamp(activity, 0.0, 1.0);
  return a < 0.5 ? Blend(kExploreLow, Qt::white, a * 2.0) : Blend(Qt::white, kExploreHigh, (a - 0.5) * 2.0);
}

QRgb ActivityPixel(double activity) {
  static const std::vector<QRgb> table = [] {
    std::vector<QRgb> t(1025);
    for (int k = 0; k <= 1024; ++k) t[static_cast<std::size_t>(k)] = ActivityColour(k / 1024.0).rgb();
    return t;
  }();
  if (!std::isfinite(activity)) return kExploreNoActivity.rgb();
  return table[static_cast<std::size_t>(std::lround(std::clamp(activity, 0.0, 1.0) * 1024.0))];
}

QColor WeightColour(double weight) { return weight < 0 ? kExploreLow : kExploreHigh; }

// ---------------------------------------------------------------------------------------------

ExploreView::ExploreView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(320, 240);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize ExploreView::PictureSize() const { return size().isEmpty() ? QSize(800, 600) : size(); }

QImage ExploreView::Picture() const {
  QImage image(PictureSize(), QImage::Format_ARGB32);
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

}  // namespace quorvel
