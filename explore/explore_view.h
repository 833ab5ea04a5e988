#pragma once
// The base of the Explore page's pictures and what they share: colours, number texts, a message
// in place of a picture, round tick steps. A view draws from a model of its own, built by its
// Refresh from NetworkState and a NetworkView, so that painting never reads the state (which a
// run may resize between a refresh and the next paint) and nothing of the state is ever written.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "engine/network_state.h"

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
  // Render, or the message in place of the picture while the view is cleared.
  void RenderPicture(QPainter& painter, const QSize& size) const;
  // Shows `message` instead of the picture until Uncleared (the view's numbers are of a network
  // that is no longer the current one).
  void ClearWith(const QString& message);
  void Uncleared();
  bool Cleared() const { return !clearedMessage_.isEmpty(); }
  // The numbers behind the picture as a CSV table (header row, RFC 4180); empty when the view
  // has no table of its own.
  virtual QByteArray NumbersCsv() const { return {}; }
  // What hovering at `point` (view pixels) shows; empty over nothing.
  virtual QString ToolTipAt(QPointF point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Shows ToolTipAt's text where the mouse rests.
  bool event(QEvent* event) override;

 private:
  QString clearedMessage_;
};

// Colours shared by the views: activities 0..1 from blue through white to orange.
QColor ActivityColour(double activity);
// The same as a pixel value, from a table of 1024 steps (for colour maps of many cells).
QRgb ActivityPixel(double activity);
// Connection colours: positive weights orange, negative ones blue, zero (and no number) grey.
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
// Colours of patterns by their targets: by class (the output that is 1) for one-of-N targets, by
// the target's value for one output, by the distinct target vectors when there are few of them.
struct TargetColours {
  std::vector<QColor> ByPattern;  // index = pattern number (slot 0 unused)
  QStringList Names;              // the legend: what each colour means
  std::vector<QColor> Colours;
};
TargetColours ColoursByTarget(const NetworkState& state);
// Ten colours that tell classes apart.
QColor ClassColour(int index);
// A symmetric colour scale: -1 blue, 0 white, +1 orange (beyond, the ends).
QRgb SignedPixel(double value);
// The colour legend of a symmetric scale from -largest to +largest, in `rect`.
void DrawSignedLegend(QPainter& painter, const QRectF& rect, double largest);

// The legend of `colours` in one line from (x, y), as far as `right`.
void DrawColourLegend(QPainter& painter, double x, double y, double right, const TargetColours& colours);

// The tick spacing for about `raw` per tick: the next of 1, 2 or 5 times a power of ten.
double RoundTickStep(double raw);

}  // namespace quorvel
