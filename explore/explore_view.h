#pragma once
// The base of the Explore page's pictures and what they share: colours, number texts, a message
// in place of a picture, round tick steps. A view draws from a model of its own, built by its
// Refresh from NetworkState and a NetworkView, so that painting never reads the state (which a
// run may resize between a refresh and the next paint) and nothing of the state is ever written.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

namespace quorvel {

// A picture of the Explore page: paints itself on screen and on any paint device (PNG, SVG,
// clipboard) through Render.
class ExploreView : public QWidget {
  Q_OBJECT
 public:
  explicit ExploreView(QWidget* parent = nullptr);
  // Draws the picture into a `size` rectangle at the painter's origin.
  virtual void Render(QPainter& painter, const QSize& size) const = 0;
  // The size a saved or copied picture has: the view's size on the page.
  QSize PictureSize() const;
  // The picture as an image of PictureSize(), on white.
  QImage Picture() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Colours shared by the views: activities 0..1 from blue through white to orange.
QColor ActivityColour(double activity);
// The same as a pixel value, from a table of 1024 steps (for colour maps of many cells).
QRgb ActivityPixel(double activity);
// Connection colours: positive weights orange, negative ones blue.
QColor WeightColour(double weight);

// The colours of activity 0 (and of negative weights), activity 1 (positive weights), and of no
// activity at all.
inline constexpr QColor kExploreLow(33, 102, 172);
inline constexpr QColor kExploreHigh(230, 97, 1);
inline constexpr QColor kExploreNoActivity(200, 200, 200);

// A number as the views write it: up to six significant digits, the user's separators.
QString ExploreNumber(double value);
// Linear blend of two colours, t in [0, 1].
QColor Blend(QColor a, QColor b, double t);
// A message centred in a picture of `size`, drawn where the picture cannot be.
void DrawViewMessage(QPainter& painter, const QSize& size, const QString& text);
// The text shown while there is no network.
QString NoNetworkText();
// The tick spacing for about `raw` per tick: the next of 1, 2 or 5 times a power of ten.
double RoundTickStep(double raw);

}  // namespace quorvel
